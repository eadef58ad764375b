#include "io/animal_outputs.hpp"

namespace segfill {
// Not built yet: the accuracy estimate and the per-animal files.
void write_animal_outputs(RunState&) {}
}  // namespace segfill
