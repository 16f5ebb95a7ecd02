// Counts every heap allocation of the benchmark process, so that benchmarks can report
// the allocations a warm frame makes (which must be 0).
#pragma once

namespace hs::bench {
long long allocations();
}
