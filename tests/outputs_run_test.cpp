// What a run leaves in a folder that holds another run's outputs: a normal end leaves exactly its
// own outputs; a stop, a killed run, a full disk or a changed input leave every earlier output
// byte for byte; and every ID stays readable whatever its number of digits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/run_dir.hpp"

namespace segfill::testing {
namespace {

namespace fs = std::filesystem;

fs::path golden(const std::string& name) {
  return fs::path(SEGFILL_SOURCE_DIR) / "tests/golden" / name;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path simulator() { return fs::path(SEGFILL_BINARY).parent_path() / "tools" / "simulate"; }

std::set<std::string> names_in(const RunDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.insert(e.path().filename().string());
  return names;
}

std::set<std::string> partials_in(const RunDir& dir) {
  std::set<std::string> names;
  for (const std::string& n : names_in(dir))
    if (n.starts_with(".segfill-partial.")) names.insert(n);
  return names;
}

// Every output of the folder by name (absent ones left out).
std::map<std::string, std::string> outputs_of(const RunDir& dir) {
  std::map<std::string, std::string> got;
  for (const char* name : kOutputs)
    if (dir.exists(name)) got[name] = dir.get(name);
  return got;
}

// A folder with the inputs of `inputs` and, in the place of every output, a file of another run.
void fill_with_earlier_outputs(const RunDir& dir) {
  dir.copy_from(golden("sim-tiny/expected"));
  fs::remove(dir.path() / "stdout");
}

// How a test starts segfill: on `threads` threads, with no file of it growing beyond
// file_limit bytes, and with the stop signals' default actions but for `ignored` (0: none), as a
// shell with job control starts it.
struct Start {
  int threads = 2;
  rlim_t file_limit = RLIM_INFINITY;
  int ignored = 0;
};

// segfill started in dir without waiting for it (standard output and error to .stdout and
// .stderr there); returns its process ID.
pid_t start_segfill(const RunDir& dir, const Start& how = {}) {
  const std::string count = std::to_string(how.threads);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
    if (how.ignored != 0) std::signal(how.ignored, SIG_IGN);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    const int out = ::open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    const rlimit limit{how.file_limit, how.file_limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    ::setenv("OMP_NUM_THREADS", count.c_str(), 1);
    ::execl(SEGFILL_BINARY, "segfill", count.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Polls every millisecond until ready() or the process has ended (then false).
bool wait_until(pid_t pid, const std::function<bool()>& ready) {
  for (int i = 0; i < 120000; ++i) {
    if (ready()) return true;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// 1000 animals on three chromosomes of 2000 SNPs: a run of some seconds whose last step writes
// megabytes, so that a kill or an edit lands while the run is at work.
void simulate_medium(const RunDir& dir) {
  const std::string cmd = "'" + simulator().string() + "' --preset small --animals 1000 --seed 4" +
                          " --out '" + dir.path().string() + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  dir.put("segfill.options", "5 0 400 80 3 2000 1 1 1 1\nl\nl\n0.005\n");
}

TEST(Outputs, ANormalRunLeavesOnlyItsOwnOutputs) {
  // The outputs of another data set (with a do_not_distrib of 16 animals) in the folder: the run
  // on the tiny example leaves exactly what it leaves in an empty folder.
  RunDir dir;
  fill_with_earlier_outputs(dir);
  const std::string earlier_poor = dir.get("do_not_distrib");
  ASSERT_EQ(lines_of(earlier_poor).size(), 16u);
  dir.copy_from(examples_dir() / "tiny");
  const RunResult r = dir.run({"2"}, {"OMP_NUM_THREADS=4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read_file(golden("tiny/expected/stdout")));
  for (const char* name : kOutputs)
    EXPECT_EQ(dir.get(name), read_file(golden("tiny/expected") / name)) << name;
  EXPECT_EQ(lines_of(dir.get("do_not_distrib")).size(), 1u);
  EXPECT_TRUE(partials_in(dir).empty());

  // Empty inputs: nothing to phase, a normal end, and no earlier genotypes or haplotypes left.
  for (const char* empty : {"pedigree.file", "genotypes.txt"}) {
    RunDir e;
    fill_with_earlier_outputs(e);
    e.copy_from(examples_dir() / "tiny");
    e.put(empty, "");
    const RunResult re = e.run();
    ASSERT_EQ(re.status, 0) << empty << re.err;
    EXPECT_NE(re.out.find("           0  records written to genotypes.filled"), std::string::npos);
    EXPECT_NE(re.err.find(std::string("warning: ") + empty + " holds no records"),
              std::string::npos)
        << re.err;
    for (const char* name : {"genotypes.filled", "haplotypes.txt", "do_not_distrib"})
      EXPECT_EQ(e.get(name), "") << empty << ": " << name;
    EXPECT_TRUE(partials_in(e).empty());
  }
}

// A warm-start set-up in dir: a first run's lists as the priors, its outputs still in place.
void warm_start_over_first_run(const RunDir& dir) {
  dir.copy_from(examples_dir() / "tiny");
  ASSERT_EQ(dir.run().status, 0);
  dir.put("hap.listpriors", dir.get("hap.list"));
  dir.put("hap.foundpriors", dir.get("hap.found"));
}

TEST(Outputs, AStoppedRunLeavesEveryEarlierOutputAndNoTemporary) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const RunDir&)> set_up;
    int status;
    std::string says;  // on standard output (status 0) or standard error
  } cases[] = {
      {"refused in step 1",
       {},
       [](const RunDir& d) {
         d.copy_from(examples_dir() / "tiny");
         std::string g = d.get("genotypes.txt");
         g.replace(g.find('\n') + 1 + 19, 1, "7");  // the second record's chip
         d.put("genotypes.txt", g);
       },
       1,
       "genotypes.txt, line 2"},
      {"refused at the last step",
       {},
       [](const RunDir& d) {
         warm_start_over_first_run(d);
         // The last record of the last step: haplotype number 0.
         std::string l = d.get("hap.listpriors");
         const size_t at = l.rfind('\n', l.size() - 2) + 1;
         l.replace(at + 20, 10, "         0");
         d.put("hap.listpriors", l);
       },
       1,
       "field hap_#: expected 1.."},
      {"a thread argument that is no number",
       {"x"},
       [](const RunDir& d) { d.copy_from(examples_dir() / "tiny"); },
       2,
       "is not a number"},
      {"--help",
       {"--help"},
       [](const RunDir& d) { d.copy_from(examples_dir() / "tiny"); },
       0,
       "usage: segfill [threads]"},
      {"-h", {"-h"}, [](const RunDir&) {}, 0, "usage: segfill [threads]"},
      {"--version", {"--version"}, [](const RunDir&) {}, 0, "segfill 1."},
  };
  for (const Case& c : cases) {
    RunDir dir;
    c.set_up(dir);
    if (!dir.exists("hap.list")) fill_with_earlier_outputs(dir);
    const std::map<std::string, std::string> before = outputs_of(dir);
    std::set<std::string> files = names_in(dir);
    files.erase(".stdout");
    files.erase(".stderr");
    const RunResult r = dir.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << c.what << "\n"
                                                                               << r.out << r.err;
    EXPECT_EQ(outputs_of(dir), before) << c.what;
    // No temporary and no new file: only the redirections of the test.
    std::set<std::string> after = names_in(dir);
    after.erase(".stdout");
    after.erase(".stderr");
    EXPECT_EQ(after, files) << c.what;
    EXPECT_EQ(r.out.find("Program segfill completed normally"), std::string::npos) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "") << c.what;
    }
  }
  // The usage names the thread argument, the files and the README.
  RunDir dir;
  const std::string usage = dir.run({"-h"}).out;
  for (const char* part : {"threads", "genotypes.txt", "hap.listpriors", "genotypes.filled",
                           "README.md", ".segfill-partial."})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
}

TEST(Outputs, AKilledRunLeavesTheEarlierOutputsAndTheNextRunSucceeds) {
  for (const bool warm : {false, true}) {
    RunDir dir;
    simulate_medium(dir);
    ASSERT_EQ(dir.run({"2"}, {"OMP_NUM_THREADS=2"}).status, 0);
    if (warm) {
      dir.put("hap.listpriors", dir.get("hap.list"));
      dir.put("hap.foundpriors", dir.get("hap.found"));
    }
    const std::map<std::string, std::string> before = outputs_of(dir);
    const pid_t pid = start_segfill(dir);
    // Killed while the last step writes its per-animal outputs.
    const bool writing = wait_until(pid, [&] {
      std::error_code ec;
      return fs::file_size(dir.path() / ".segfill-partial.genotypes.filled", ec) > 0 && !ec;
    });
    ::kill(pid, SIGKILL);
    const int status = wait_for(pid);
    ASSERT_TRUE(writing) << "the run ended before its last step wrote: " << status;
    ASSERT_EQ(status, -SIGKILL);
    EXPECT_EQ(outputs_of(dir), before) << warm;  // hap.Xseg, the warm start's input, included
    EXPECT_FALSE(partials_in(dir).empty());
    EXPECT_EQ(dir.get(".stdout").find("Program segfill completed normally"), std::string::npos);

    const RunResult next = dir.run({"2"}, {"OMP_NUM_THREADS=2"});
    ASSERT_EQ(next.status, 0) << warm << next.err;
    EXPECT_TRUE(partials_in(dir).empty()) << warm;
    // The same inputs again: the same outputs as the first run.
    if (!warm) {
      EXPECT_EQ(outputs_of(dir), before);
    }
  }
}

// A stop signal while the run is at work: the run removes its temporaries and ends by that
// signal (a shell shows 128 + its number), every earlier output byte for byte as it was. A signal
// that was ignored when the run started (nohup) stays ignored.
TEST(Outputs, AStopSignalRemovesTheTemporariesAndEndsTheRunByIt) {
  RunDir first;
  simulate_medium(first);
  ASSERT_EQ(first.run({"2"}, {"OMP_NUM_THREADS=2"}).status, 0);
  struct Case {
    const char* what;
    int sig;
    bool last_step;  // sent while the last step writes its outputs, else in the first iteration
    bool ignored;
  } cases[] = {
      {"SIGTERM in the iterations", SIGTERM, false, false},
      {"SIGINT while the last step writes", SIGINT, true, false},
      {"SIGHUP in the iterations", SIGHUP, false, false},
      {"SIGHUP ignored from the start", SIGHUP, false, true},
  };
  for (const Case& c : cases) {
    RunDir dir;
    fs::copy(first.path(), dir.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* redirect : {".stdout", ".stderr"}) fs::remove(dir.path() / redirect);
    const std::map<std::string, std::string> before = outputs_of(dir);
    const pid_t pid = start_segfill(dir, {.ignored = c.ignored ? c.sig : 0});
    const bool at_work = wait_until(pid, [&] {
      if (!c.last_step) return dir.get(".stdout").find("Haplotype iteration") != std::string::npos;
      std::error_code ec;
      return fs::file_size(dir.path() / ".segfill-partial.genotypes.filled", ec) > 0 && !ec;
    });
    ::kill(pid, c.sig);
    const int status = wait_for(pid);
    ASSERT_TRUE(at_work) << c.what << ": the run ended before the signal: " << status;
    EXPECT_EQ(status, c.ignored ? 0 : -c.sig) << c.what << "\n" << dir.get(".stderr");
    // The same inputs: a run that went on to its end wrote the same outputs again.
    EXPECT_EQ(outputs_of(dir), before) << c.what;
    for (const std::string& n : names_in(dir))
      EXPECT_FALSE(n.starts_with(".segfill-")) << c.what << ": " << n;
    EXPECT_EQ(dir.get(".stdout").find("Program segfill completed normally") != std::string::npos,
              c.ignored)
        << c.what;
  }
}

TEST(Outputs, AGenotypeFileCutShortDuringTheRunIsRefused) {
  RunDir dir;
  simulate_medium(dir);
  for (const char* name : kOutputs) dir.put(name, "earlier\n");
  const std::string genotypes = dir.get("genotypes.txt");
  const pid_t pid = start_segfill(dir);
  const bool started = wait_until(
      pid, [&] { return dir.get(".stdout").find("Haplotype iteration") != std::string::npos; });
  // Cut at a line boundary, in place.
  const size_t half = genotypes.find('\n', genotypes.size() / 2) + 1;
  ASSERT_EQ(::truncate(dir.file("genotypes.txt").c_str(), static_cast<off_t>(half)), 0);
  const int status = wait_for(pid);
  ASSERT_TRUE(started);
  EXPECT_EQ(status, 1) << dir.get(".stderr");
  EXPECT_NE(dir.get(".stdout").find(" genotypes.txt changed during the run\n"), std::string::npos);
  EXPECT_NE(dir.get(".stderr").find("genotypes.txt changed during the run"), std::string::npos);
  for (const char* name : kOutputs) EXPECT_EQ(dir.get(name), "earlier\n") << name;
  EXPECT_TRUE(partials_in(dir).empty());
}

// A disk that fills during the run: a small tmpfs in a mount namespace of its own, holding the
// inputs, an earlier run's outputs and little more. On the tiny data set every output is below
// the write buffer, so all of them reach the disk at the last flush; on the medium one the disk
// fills while the team formats the listings of step 1.
TEST(Outputs, AFullDiskLeavesTheEarlierOutputs) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace to hold a small tmpfs";
  struct Case {
    const char* what;
    std::function<void(const RunDir&)> set_up;  // the inputs and the earlier outputs
    uintmax_t room;                             // pages free beyond them
  } cases[] = {
      {"at the last flush",
       [](const RunDir& d) {
         d.copy_from(golden("sim-tiny/input"));
         for (const char* name : kOutputs) d.put(name, "earlier\n");
       },
       2},
      {"while the threads work",
       [](const RunDir& d) {
         simulate_medium(d);
         fs::remove_all(d.path() / "truth");
         ASSERT_EQ(d.run({"2"}, {"OMP_NUM_THREADS=2"}).status, 0);
         fs::remove(d.path() / ".stdout");
         fs::remove(d.path() / ".stderr");
       },
       256},
  };
  for (const Case& c : cases) {
    RunDir dir;
    fs::create_directories(dir.path() / "after");
    RunDir staging;
    c.set_up(staging);
    const std::map<std::string, std::string> before = outputs_of(staging);
    uintmax_t pages = c.room;
    for (const auto& e : fs::directory_iterator(staging.path()))
      pages += (fs::file_size(e.path()) + 4095) / 4096;
    const std::string disk = (dir.path() / "disk").string();
    const std::string after = (dir.path() / "after").string();
    const std::string script =
        "mkdir -p '" + disk + "' && mount -t tmpfs -o size=" + std::to_string(pages * 4) +
        "k tmpfs '" + disk + "' && cp -a '" + staging.path().string() + "'/. '" + disk +
        "'/ && cd '" + disk + "' && { OMP_NUM_THREADS=2 '" + SEGFILL_BINARY + "' 2 >'" + after +
        "/.stdout' 2>'" + after + "/.stderr'; echo \\$? >'" + after + "/.status'; ls -A >'" +
        after + "/.listing'; cp -a . '" + after + "'/; }";
    ASSERT_EQ(std::system(("unshare -rm sh -c \"" + script + "\"").c_str()), 0) << script;
    auto read = [&](const std::string& name) { return read_file(fs::path(after) / name); };
    EXPECT_EQ(read(".status"), "2\n") << c.what << "\n" << read(".stderr");
    EXPECT_NE(read(".stderr").find("No space left on device"), std::string::npos)
        << c.what << "\n"
        << read(".stderr");
    EXPECT_NE(read(".stderr").find("segfill: cannot write file "), std::string::npos) << c.what;
    EXPECT_EQ(read(".stdout").find("Program segfill completed normally"), std::string::npos)
        << c.what;
    EXPECT_NE(read(".stdout").find(" segfill: cannot write file "), std::string::npos) << c.what;
    for (const auto& [name, text] : before) EXPECT_EQ(read(name), text) << c.what << ": " << name;
    EXPECT_EQ(read(".listing").find(".segfill-partial."), std::string::npos) << c.what << "\n"
                                                                             << read(".listing");
  }
}

// A file-size limit reached while the threads work: in the listings after step 1, and in the
// per-animal outputs of the last step (a run of one step: they come before any listing). The
// write fails on the main thread while the team formats, and the run ends as a write that fails
// at the end does, at every team size.
TEST(Outputs, AFileSizeLimitReachedWhileTheThreadsWorkEndsWithStatusTwo) {
  RunDir dir;
  simulate_medium(dir);
  const std::string steps = dir.get("segfill.options");
  ASSERT_EQ(dir.run({"2"}, {"OMP_NUM_THREADS=2"}).status, 0);
  const std::map<std::string, std::string> before = outputs_of(dir);
  // Every output written while a team works holds megabytes; the limit stops it at its first.
  constexpr rlim_t kLimit = rlim_t{1} << 20;
  for (const char* name : {"hap.list", "haplotypes.txt"})
    ASSERT_GT(before.at(name).size(), 4 * kLimit) << name;
  struct Case {
    const char* what;
    std::string options;
    const char* file;  // the file whose write fails
  } cases[] = {
      {"the listings after step 1", steps, "hap.list"},
      {"the per-animal outputs of the last step", "5 0 400 400 1 2000 1 1 1 1\nl\nl\n0.005\n",
       "haplotypes.txt"},
  };
  for (const Case& c : cases)
    for (const int threads : {1, 2, 8}) {
      const std::string where = std::string(c.what) + ", " + std::to_string(threads) + " threads";
      dir.put("segfill.options", c.options);
      const int status = wait_for(start_segfill(dir, {.threads = threads, .file_limit = kLimit}));
      const std::string out = dir.get(".stdout"), err = dir.get(".stderr");
      EXPECT_EQ(status, 2) << where << "\n" << err;
      const std::string says = std::string("segfill: cannot write file ") + c.file + " ";
      EXPECT_NE(err.find(says), std::string::npos) << where << "\n" << err;
      EXPECT_NE(err.find("File too large"), std::string::npos) << where << "\n" << err;
      EXPECT_NE(out.find(" " + says), std::string::npos) << where << "\n" << out;
      EXPECT_EQ(out.find("Program segfill completed normally"), std::string::npos) << where;
      EXPECT_TRUE(partials_in(dir).empty()) << where;
      EXPECT_EQ(outputs_of(dir), before) << where;
    }
}

// A file that cannot be replaced (immutable): the rename fails, the run ends with status 2
// naming it, and the outputs renamed before it are put back, so no output of the run is left.
TEST(Outputs, ARenameThatFailsPutsBackEveryEarlierOutput) {
  for (const char* stuck : {"hap.Xseg", "genotypes.filled"}) {  // the first and the last renamed
    RunDir dir;
    dir.copy_from(examples_dir() / "tiny");
    for (const char* name : kOutputs) dir.put(name, "earlier\n");
    fs::remove(dir.path() / "allele.frequency");  // an output that did not exist before
    const std::string chattr = "chattr +i '" + dir.file(stuck) + "' 2>/dev/null";
    if (std::system(chattr.c_str()) != 0) GTEST_SKIP() << "no immutable files here";
    const RunResult r = dir.run();
    EXPECT_EQ(std::system(("chattr -i '" + dir.file(stuck) + "'").c_str()), 0);
    EXPECT_EQ(r.status, 2) << stuck;
    EXPECT_NE(r.err.find(std::string("cannot put file ") + stuck + " in place"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Program segfill completed normally"), std::string::npos);
    for (const char* name : kOutputs) {
      if (std::string(name) == "allele.frequency") continue;
      EXPECT_EQ(dir.get(name), "earlier\n") << name;
    }
    EXPECT_FALSE(dir.exists("allele.frequency")) << stuck;
    for (const std::string& n : names_in(dir))
      EXPECT_FALSE(n.starts_with(".segfill-")) << stuck << ": " << n;
  }
}

// The inputs of dir with every animal ID replaced, in the same order, by first, first + 1, ...;
// returns the new ID of every old one.
std::map<std::string, std::string> renumber_animals(const RunDir& dir, int64_t first) {
  std::vector<std::string> lines = lines_of(dir.get("pedigree.file"));
  std::set<int64_t> ids;
  for (const std::string& l : lines) {
    std::istringstream in(l);
    std::string sex;
    int64_t id = 0;
    in >> sex >> id;
    ids.insert(id);
  }
  std::map<std::string, std::string> to;
  int64_t next = first;
  for (const int64_t id : ids) to[std::to_string(id)] = std::to_string(next++);
  std::string pedigree;
  for (const std::string& l : lines) {
    std::istringstream in(l);
    std::string f[5];
    in >> f[0] >> f[1] >> f[2] >> f[3] >> f[4];
    for (int k = 1; k <= 3; ++k)
      if (to.count(f[k])) f[k] = to[f[k]];
    pedigree += f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + f[4] + "\n";
  }
  dir.put("pedigree.file", pedigree);
  std::string genotypes;
  for (const std::string& l : lines_of(dir.get("genotypes.txt"))) {
    std::string id = l.substr(0, 10);
    id = id.substr(id.find_first_not_of(' '));
    std::string now = to.count(id) ? to[id] : id;
    genotypes += std::string(10 - now.size(), ' ') + now + l.substr(10) + "\n";
  }
  dir.put("genotypes.txt", genotypes);
  return to;
}

// The blank-separated values of a text, each new ID put back to the rank of its animal.
std::vector<std::vector<std::string>> values_by_rank(const std::string& text,
                                                     const std::map<std::string, std::string>& to) {
  std::map<std::string, std::string> rank;
  int k = 0;
  for (const auto& [old_id, new_id] : to) rank[new_id] = "animal#" + std::to_string(k++);
  (void)k;
  std::vector<std::vector<std::string>> v;
  for (const std::string& l : lines_of(text)) {
    std::istringstream in(l);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(rank.count(t) ? rank.at(t) : t);
    v.push_back(tokens);
  }
  return v;
}

// The same population under IDs of 6, 9 and 10 digits and up to 2147483647: every output and
// the log hold the same values, each ID readable as a value of its own.
TEST(Outputs, IdsOfEveryWidthStayReadable) {
  struct Case {
    const char* what;
    int64_t first;  // 0: the last ID is 2147483647
  } cases[] = {
      {"six digits", 700001},
      {"nine digits", 100000000},
      {"ten digits", 1000000000},
      {"up to the largest ID", 0},
  };
  std::map<std::string, std::vector<std::vector<std::string>>> reference;
  for (const Case& c : cases) {
    RunDir dir;
    dir.copy_from(golden("sim-tiny/input"));
    const size_t animals = lines_of(dir.get("pedigree.file")).size();
    const int64_t first = c.first > 0 ? c.first : int64_t{2147483647} - int64_t(animals) + 1;
    const std::map<std::string, std::string> to = renumber_animals(dir, first);
    const RunResult r = dir.run({"2"}, {"OMP_NUM_THREADS=2"});
    ASSERT_EQ(r.status, 0) << c.what << r.err;
    std::map<std::string, std::string> texts = outputs_of(dir);
    texts["log"] = r.out;
    for (const auto& [name, text] : texts) {
      EXPECT_EQ(text.find('*'), std::string::npos) << c.what << ": " << name;
      const auto values = values_by_rank(text, to);
      if (c.first == 700001)
        reference[name] = values;
      else
        EXPECT_EQ(values, reference[name]) << c.what << ": " << name;
    }
    // With IDs of nine digits or more every crossover record is wider than its columns.
    const std::vector<std::string> cross = lines_of(dir.get("cross.overs"));
    ASSERT_GT(cross.size(), 10u);
    for (size_t i = 1; i < cross.size(); ++i)
      EXPECT_EQ(cross[i].size() > 60u, c.first != 700001) << c.what << ": " << cross[i];
  }
  EXPECT_NE(reference["log"].size(), 0u);
}

}  // namespace
}  // namespace segfill::testing
