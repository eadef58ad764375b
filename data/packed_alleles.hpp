#pragma once
// A second, bit-packed layout of haplotype alleles, kept beside the one-byte table of record so
// that the matching trial reads 64 loci in 16 bytes instead of 64. An AlleleWord holds two
// bit-planes of 64 consecutive loci (bit b = locus 64 * w + b, 0-based): known (allele 0 or 2)
// and second (allele 2); the library stores them as SearchWords (below). A packed copy is always
// the packing of its byte table, over the whole haplotype length (loci past a segment's end
// included; bits past the length are never read): the two change together through one write
// function.
#include <emmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "data/table.hpp"

namespace segfill {

struct AlleleWord {
  uint64_t known = 0;
  uint64_t second = 0;
};

inline constexpr int32_t kLociPerWord = 64;
inline constexpr int8_t kUnknownAllele = 1;

inline constexpr long words_for_loci(long nloc) { return (nloc + kLociPerWord - 1) / kLociPerWord; }

inline constexpr uint64_t locus_bit(long i) { return uint64_t{1} << (i % kLociPerWord); }

// Bit i set where a[i] == v, for the n <= 64 values from a.
inline uint64_t equal_bits(const int8_t* a, long n, int8_t v) {
  const __m128i vv = _mm_set1_epi8(v);
  uint64_t bits = 0;
  long i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    bits |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, vv))) << i;
  }
  for (; i < n; ++i)
    if (a[i] == v) bits |= locus_bit(i);
  return bits;
}

// The loci 0..n-1 of a word.
inline constexpr uint64_t first_loci(long n) {
  return n >= kLociPerWord ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// words_for_loci(n) words from n alleles; the bits of the last word past n are unknown.
inline void pack_alleles(const int8_t* a, long n, AlleleWord* words) {
  for (long w = 0; w * kLociPerWord < n; ++w) {
    const long first = w * kLociPerWord;
    const long len = n - first < kLociPerWord ? n - first : kLociPerWord;
    words[w] = {first_loci(len) & ~equal_bits(a + first, len, kUnknownAllele),
                equal_bits(a + first, len, 2)};
  }
}

// The set bits of x.
inline constexpr int32_t count_bits(uint64_t x) {
  // Without a popcount instruction in the baseline target, a few shifts and adds.
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int32_t>((x * 0x0101010101010101u) >> 56);
}

// A third layout, for the library scan: the packed haplotypes in search order, so that a scan
// reads one contiguous run of memory. Its bit-planes are unknown (allele 1) and second (allele
// 2), so that all-zero words are the packing of all-zero alleles, the state of a freshly sized
// byte table.
struct SearchWord {
  uint64_t unknown = 0;
  uint64_t second = 0;
};

inline void write_search_allele(SearchWord* words, long i, int8_t a) {
  SearchWord& w = words[i / kLociPerWord];
  const uint64_t bit = locus_bit(i);
  w.unknown = a == kUnknownAllele ? w.unknown | bit : w.unknown & ~bit;
  w.second = a == 2 ? w.second | bit : w.second & ~bit;
}

// The packed alleles as the trial reads them: known where not unknown.
inline AlleleWord as_allele_word(SearchWord w) { return {~w.unknown, w.second}; }

// Rows of SearchWords, (1..rows) per segment (1..nseg), each row_words long, all zero when
// sized. The memory comes zeroed from the system and a page is only taken when first written,
// so rows that are never written (positions past a segment's library) cost no memory.
class SearchRows {
 public:
  void size(long row_words, long rows, long nseg) {
    const long n = table_entries(table_entries(row_words, rows), nseg);
    void* p = n == 0 ? nullptr : std::calloc(static_cast<size_t>(n), sizeof(SearchWord));
    if (n != 0 && p == nullptr) throw std::bad_alloc();
    v_.reset(static_cast<SearchWord*>(p));
    row_words_ = row_words;
    rows_ = rows;
    nseg_ = nseg;
  }
  // Row p of segment s.
  SearchWord* row(long p, long s) {
    SEGFILL_BOUND(p, 1, rows_);
    SEGFILL_BOUND(s, 1, nseg_);
    return v_.get() + ((p - 1) + (s - 1) * rows_) * row_words_;
  }
  const SearchWord* row(long p, long s) const { return const_cast<SearchRows*>(this)->row(p, s); }
  long row_words() const { return row_words_; }
  long rows() const { return rows_; }
  long nseg() const { return nseg_; }

 private:
  struct Free {
    void operator()(SearchWord* p) const { std::free(p); }
  };
  std::unique_ptr<SearchWord[], Free> v_;
  long row_words_ = 0, rows_ = 0, nseg_ = 0;
};

}  // namespace segfill
