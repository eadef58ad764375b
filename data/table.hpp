#pragma once
// Run-time sized tables indexed as the program's data model indexes them: each index has its own
// lower bound (1, or 0 where entry 0 stands for "none"), and the first index varies fastest, so a
// haplotype's alleles are contiguous. Tables are sized once from counts and never grown.
//
// Builds with SEGFILL_CHECK_BOUNDS (the sanitizer builds) check every index.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace segfill {

#ifdef SEGFILL_CHECK_BOUNDS
[[noreturn]] inline void table_index_fault(long i, long lo, long n) {
  std::fprintf(stderr, "segfill: table index %ld outside %ld..%ld\n", i, lo, lo + n - 1);
  std::abort();
}
#define SEGFILL_BOUND(i, lo, n)                                             \
  ((static_cast<unsigned long>((i) - (lo)) < static_cast<unsigned long>(n)) \
       ? (void)0                                                            \
       : table_index_fault((i), (lo), (n)))
#else
#define SEGFILL_BOUND(i, lo, n) ((void)0)
#endif

// a * b entries, refusing a product that would wrap (the run reports it as a table too large).
inline long table_entries(long a, long b) {
  long n = 0;
  if (__builtin_mul_overflow(a, b, &n)) throw std::length_error("table size overflows");
  return n;
}

// Extent lo..hi; an upper bound below the lower bound gives an empty range.
struct Range {
  long lo = 1;
  long hi = 0;
  long size() const { return hi >= lo ? hi - lo + 1 : 0; }
};

template <class T>
class Table1 {
 public:
  void size(Range r, T init = T{}) {
    r_ = r;
    v_.assign(static_cast<size_t>(r.size()), init);
  }
  void release() {
    v_ = {};
    r_ = {};
  }
  T& operator()(long i) {
    SEGFILL_BOUND(i, r_.lo, r_.size());
    return v_[static_cast<size_t>(i - r_.lo)];
  }
  const T& operator()(long i) const {
    SEGFILL_BOUND(i, r_.lo, r_.size());
    return v_[static_cast<size_t>(i - r_.lo)];
  }
  void fill(T value) { std::fill(v_.begin(), v_.end(), value); }
  long lo() const { return r_.lo; }
  long hi() const { return r_.hi; }
  long count() const { return r_.size(); }
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  std::vector<T>& raw() { return v_; }
  const std::vector<T>& raw() const { return v_; }

 private:
  Range r_;
  std::vector<T> v_;
};

template <class T>
class Table2 {
 public:
  void size(Range r1, Range r2, T init = T{}) {
    r1_ = r1;
    r2_ = r2;
    n1_ = r1.size();
    v_.assign(static_cast<size_t>(table_entries(n1_, r2.size())), init);
  }
  void release() {
    v_ = {};
    r1_ = r2_ = {};
    n1_ = 0;
  }
  T& operator()(long i, long j) { return v_[offset(i, j)]; }
  const T& operator()(long i, long j) const { return v_[offset(i, j)]; }
  // Start of the column (r1.lo .. r1.hi, j): contiguous entries of the first index.
  T* column(long j) { return v_.data() + offset(r1_.lo, j); }
  const T* column(long j) const { return v_.data() + offset(r1_.lo, j); }
  void fill(T value) { std::fill(v_.begin(), v_.end(), value); }
  Range range1() const { return r1_; }
  Range range2() const { return r2_; }
  std::vector<T>& raw() { return v_; }
  const std::vector<T>& raw() const { return v_; }

 private:
  size_t offset(long i, long j) const {
    SEGFILL_BOUND(i, r1_.lo, n1_);
    SEGFILL_BOUND(j, r2_.lo, r2_.size());
    return static_cast<size_t>((i - r1_.lo) + (j - r2_.lo) * n1_);
  }
  Range r1_, r2_;
  long n1_ = 0;
  std::vector<T> v_;
};

// Storage that comes zeroed from the system: a large table takes a page of memory only when a
// page is first written, so the slots of a library that are never used cost nothing. Value
// construction writes nothing (the bytes are already zero); tables use it only for types whose
// zero bytes are their default value.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const {
    return true;
  }
};

// Whether v is all zero bytes: the value a table of zeroed storage holds.
template <class T>
bool is_zero_bytes(const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  for (unsigned char c : b)
    if (c != 0) return false;
  return true;
}

// The three-index tables are the large ones (libraries, per-animal-per-segment entries): their
// storage comes zeroed from the system when sized with a zero value (construction writes
// nothing, so the bytes are the value).
template <class T>
class Table3 {
 public:
  void size(Range r1, Range r2, Range r3, T init = T{}) {
    r1_ = r1;
    r2_ = r2;
    r3_ = r3;
    n1_ = r1.size();
    n12_ = table_entries(n1_, r2.size());
    const auto n = static_cast<size_t>(table_entries(n12_, r3.size()));
    v_ = {};
    if (is_zero_bytes(init))
      v_ = Storage(n);
    else
      v_.assign(n, init);
  }
  void release() {
    v_ = {};
    r1_ = r2_ = r3_ = {};
    n1_ = n12_ = 0;
  }
  T& operator()(long i, long j, long k) { return v_[offset(i, j, k)]; }
  const T& operator()(long i, long j, long k) const { return v_[offset(i, j, k)]; }
  // Start of the column (r1.lo .. r1.hi, j, k): contiguous entries of the first index.
  T* column(long j, long k) { return v_.data() + offset(r1_.lo, j, k); }
  const T* column(long j, long k) const { return v_.data() + offset(r1_.lo, j, k); }
  void fill(T value) { std::fill(v_.begin(), v_.end(), value); }
  Range range1() const { return r1_; }
  Range range2() const { return r2_; }
  Range range3() const { return r3_; }
  using Storage = std::vector<T, ZeroedAllocator<T>>;
  Storage& raw() { return v_; }
  const Storage& raw() const { return v_; }

 private:
  size_t offset(long i, long j, long k) const {
    SEGFILL_BOUND(i, r1_.lo, n1_);
    SEGFILL_BOUND(j, r2_.lo, r2_.size());
    SEGFILL_BOUND(k, r3_.lo, r3_.size());
    return static_cast<size_t>((i - r1_.lo) + (j - r2_.lo) * n1_ + (k - r3_.lo) * n12_);
  }
  Range r1_, r2_, r3_;
  long n1_ = 0, n12_ = 0;
  Storage v_;
};

}  // namespace segfill
