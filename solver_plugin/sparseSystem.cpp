#include "solver_plugin/sparseSystem.h"

#include <cholmod.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <iterator>
#include <utility>

namespace NUX::THIRD_PARTY::LUMO {

std::unique_ptr<ccsMatrix> ccsFromColumns(const ccsColumns& entries, int rows, int flags)
{
    if ((flags & ccsMatrix::DOUBLE) == 0) {
        return nullptr;
    }
    const bool symmetric = (flags & ccsMatrix::SYMMETRIC) != 0;
    const bool lower = (flags & ccsMatrix::LOWER) != 0;
    auto m = std::make_unique<ccsMatrix>();
    m->columns = static_cast<int>(entries.size());
    m->rows = rows;
    m->flags = flags;
    m->colptr.assign(entries.size() + 1, 0);
    std::size_t count = 0;
    for (const auto& column : entries) {
        count += column.size();
    }
    m->rowind.reserve(count);
    m->values.reserve(count);
    for (int c = 0; c < m->columns; ++c) {
        m->colptr[c] = static_cast<int>(m->rowind.size());
        for (const auto& [row, value] : entries[c]) {
            if (symmetric && lower && row < c) {
                continue;
            }
            if (symmetric && !lower && row > c) {
                continue;
            }
            m->rowind.push_back(row);
            m->values.push_back(value);
        }
    }
    m->colptr[m->columns] = static_cast<int>(m->rowind.size());
    return m;
}

std::unique_ptr<ccsMatrix> ccsTranspose(const ccsMatrix& m)
{
    if ((m.flags & ccsMatrix::DOUBLE) == 0) {
        return nullptr;
    }
    if ((m.flags & ccsMatrix::SYMMETRIC) != 0) {
        return std::make_unique<ccsMatrix>(m);
    }
    auto t = std::make_unique<ccsMatrix>();
    t->columns = m.rows;
    t->rows = m.columns;
    t->flags = m.flags;
    const int nnz = m.nonZeros();
    t->colptr.assign(static_cast<std::size_t>(m.rows) + 1, 0);
    t->rowind.resize(nnz);
    t->values.resize(nnz);
    for (int k = 0; k < nnz; ++k) {
        ++t->colptr[m.rowind[k] + 1];
    }
    for (int r = 0; r < m.rows; ++r) {
        t->colptr[r + 1] += t->colptr[r];
    }
    // Scanning M's columns in order leaves each new column sorted by M's column.
    std::vector<int> next(t->colptr.begin(), t->colptr.end() - 1);
    for (int c = 0; c < m.columns; ++c) {
        for (int k = m.colptr[c]; k < m.colptr[c + 1]; ++k) {
            const int slot = next[m.rowind[k]]++;
            t->rowind[slot] = c;
            t->values[slot] = m.values[k];
        }
    }
    return t;
}

std::unique_ptr<ccsMatrix> ccsLowerProduct(const ccsMatrix& l, const ccsMatrix& r)
{
    if (l.rows != r.columns || r.rows != l.columns) {
        return nullptr;
    }
    if ((l.flags & ccsMatrix::SYMMETRIC) != 0 || (r.flags & ccsMatrix::LOWER) != 0) {
        return nullptr;
    }
    auto p = std::make_unique<ccsMatrix>();
    p->rows = l.rows;
    p->columns = r.columns;
    p->flags = ccsMatrix::SYMMETRIC_LOWER;
    p->colptr.assign(static_cast<std::size_t>(r.columns) + 1, 0);
    // Dense accumulator over one result column at a time; entries are summed
    // in the same order as an ordered map per column would sum them.
    std::vector<double> sum(static_cast<std::size_t>(l.rows), 0.0);
    std::vector<char> used(static_cast<std::size_t>(l.rows), 0);
    std::vector<int> touched;
    for (int i = 0; i < r.columns; ++i) {
        p->colptr[i] = static_cast<int>(p->rowind.size());
        touched.clear();
        for (int k = r.colptr[i]; k < r.colptr[i + 1]; ++k) {
            const int j = r.rowind[k];
            const double f = r.values[k];
            for (int q = l.colptr[j]; q < l.colptr[j + 1]; ++q) {
                const int row = l.rowind[q];
                if (row < i) {
                    continue;
                }
                if (!used[row]) {
                    used[row] = 1;
                    touched.push_back(row);
                }
                sum[row] += l.values[q] * f;
            }
        }
        std::sort(touched.begin(), touched.end());
        for (const int row : touched) {
            p->rowind.push_back(row);
            p->values.push_back(sum[row]);
            sum[row] = 0.0;
            used[row] = 0;
        }
    }
    p->colptr[r.columns] = static_cast<int>(p->rowind.size());
    return p;
}

void ccsMultiply(const ccsMatrix& m, const double* x, double* y)
{
    std::fill(y, y + m.rows, 0.0);
    for (int c = 0; c < m.columns; ++c) {
        for (int k = m.colptr[c]; k < m.colptr[c + 1]; ++k) {
            y[m.rowind[k]] += m.values[k] * x[c];
        }
    }
}

void ccsMultiplySymmetric(const ccsMatrix& m, const double* x, double* y)
{
    if ((m.flags & ccsMatrix::SYMMETRIC) == 0) {
        ccsMultiply(m, x, y);
        return;
    }
    std::fill(y, y + m.rows, 0.0);
    for (int c = 0; c < m.columns; ++c) {
        for (int k = m.colptr[c]; k < m.colptr[c + 1]; ++k) {
            const int r = m.rowind[k];
            y[r] += m.values[k] * x[c];
            if (r != c) {
                y[c] += m.values[k] * x[r];
            }
        }
    }
}

// The Cholesky factor with its own workspace, so that systems stay
// independent of each other.
struct sparseSystem::choleskyFactor {
    cholmod_common common;
    cholmod_factor* L = nullptr;

    // AMD ordering only; CHOLMOD still chooses between simplicial and
    // supernodal factorisation from the operation count. Its default tries
    // METIS as well once AMD's fill looks poor, which on gingiva systems of
    // a million vertices and more costs six times AMD's analysis for ten per
    // cent less factor time: the whole path took 1.45 times AMD's, and at
    // smaller sizes the default picks AMD anyway.
    choleskyFactor()
    {
        cholmod_start(&common);
        common.print = 0; // failures are reported by the caller's one line
        common.nmethods = 1;
        common.method[0].ordering = CHOLMOD_AMD;
        common.postorder = 1;
    }
    ~choleskyFactor()
    {
        if (L != nullptr) {
            cholmod_free_factor(&L, &common);
        }
        cholmod_finish(&common);
    }
    choleskyFactor(const choleskyFactor&) = delete;
    choleskyFactor& operator=(const choleskyFactor&) = delete;
};

namespace {

using clock = std::chrono::steady_clock;

double secondsSince(clock::time_point start)
{
    return std::chrono::duration<double>(clock::now() - start).count();
}

// Runs CHOLMOD (and the OpenMP BLAS beneath it) on the solver's thread count,
// restoring the caller's settings afterwards. The thread count alone is not
// enough: CHOLMOD's supernodal kernels ask for a fixed team of four threads
// on large supernodes whatever the count says, and on a busy machine those
// teams spend nearly all their time spin-waiting for each other (a 30k-vertex
// factor took 28 s instead of a fraction of one). With one solver thread no
// parallel region may become active, which holds CHOLMOD's own teams to the
// calling thread as well; both settings belong to the calling thread only.
class solverThreadScope {
public:
    solverThreadScope() : previousThreads_(omp_get_max_threads()), previousLevels_(omp_get_max_active_levels())
    {
        const int threads = sparseSystem::solverThreads();
        omp_set_num_threads(threads);
        if (threads == 1) {
            omp_set_max_active_levels(0);
        }
    }
    ~solverThreadScope()
    {
        omp_set_max_active_levels(previousLevels_);
        omp_set_num_threads(previousThreads_);
    }
    solverThreadScope(const solverThreadScope&) = delete;
    solverThreadScope& operator=(const solverThreadScope&) = delete;

private:
    int previousThreads_;
    int previousLevels_;
};

// A view of a lower-triangle matrix in CHOLMOD's terms, without copying.
cholmod_sparse viewLower(ccsMatrix& m)
{
    cholmod_sparse s{};
    s.nrow = static_cast<std::size_t>(m.rows);
    s.ncol = static_cast<std::size_t>(m.columns);
    s.nzmax = static_cast<std::size_t>(m.nonZeros());
    s.p = m.colptr.data();
    s.i = m.rowind.data();
    s.x = m.values.data();
    s.stype = -1;
    s.itype = CHOLMOD_INT;
    s.xtype = CHOLMOD_REAL;
    s.dtype = CHOLMOD_DOUBLE;
    s.sorted = 1;
    s.packed = 1;
    return s;
}

} // namespace

sparseSystem::sparseSystem(int rows, int columns)
    : rows_(std::max(rows, 0)),
      columns_(std::max(columns, 0))
{
}

sparseSystem::~sparseSystem() = default;

int sparseSystem::solverThreads()
{
    // One thread. OpenMP teams spin-wait at every barrier, and on a desktop
    // whose processors are busy with other work the spinning takes over (a
    // 300k-vertex factor spent nearly all its time in the OpenMP runtime on
    // four threads); the optimised BLAS kernels give the speed instead.
    return 1;
}

std::unique_ptr<ccsMatrix> sparseSystem::assembleA() const
{
    // Counting sort by column keeps the order of setting within a column; a
    // stable sort by row then puts the last value set for a place last.
    auto m = std::make_unique<ccsMatrix>();
    m->columns = columns_;
    m->rows = rows_;
    m->flags = ccsMatrix::DOUBLE;
    std::vector<int> start(static_cast<std::size_t>(columns_) + 1, 0);
    for (const entry& e : entries_) {
        ++start[static_cast<std::size_t>(e.column) + 1];
    }
    for (int c = 0; c < columns_; ++c) {
        start[c + 1] += start[c];
    }
    std::vector<std::pair<int, double>> sorted(entries_.size());
    std::vector<int> next(start.begin(), start.end() - 1);
    for (const entry& e : entries_) {
        sorted[static_cast<std::size_t>(next[e.column]++)] = {e.row, e.value};
    }
    m->colptr.assign(static_cast<std::size_t>(columns_) + 1, 0);
    m->rowind.reserve(sorted.size());
    m->values.reserve(sorted.size());
    for (int c = 0; c < columns_; ++c) {
        m->colptr[c] = static_cast<int>(m->rowind.size());
        const auto first = sorted.begin() + start[c];
        const auto last = sorted.begin() + start[c + 1];
        std::stable_sort(first, last, [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = first; it != last; ++it) {
            if (std::next(it) != last && std::next(it)->first == it->first) {
                continue; // overwritten later
            }
            m->rowind.push_back(it->first);
            m->values.push_back(it->second);
        }
    }
    m->colptr[columns_] = static_cast<int>(m->rowind.size());
    return m;
}

void sparseSystem::releaseMatrices()
{
    factor_.reset();
    A_.reset();
    At_.reset();
    AtA_.reset();
}

bool sparseSystem::setEntry(int row, int column, double value)
{
    if (row < 0 || column < 0 || column >= columns_) {
        return false;
    }
    releaseMatrices();
    entries_.push_back({column, row, value});
    rows_ = std::max(rows_, row + 1);
    return true;
}

void sparseSystem::reset()
{
    releaseMatrices();
    rhsBuffer_.clear();
    rows_ = 0;
    columns_ = 0;
    entries_.clear();
}

bool sparseSystem::factor()
{
    factor_.reset();
    times_ = {};
    const clock::time_point assembleStart = clock::now();
    if (AtA_ == nullptr) {
        if (A_ == nullptr) {
            A_ = assembleA();
        }
        At_.reset();
        AtA_.reset();
        if (A_ != nullptr) {
            At_ = ccsTranspose(*A_);
        }
        if (At_ != nullptr) {
            AtA_ = ccsLowerProduct(*At_, *A_);
        }
        if (AtA_ == nullptr) {
            std::cout << "factorATA, false, rc" << CHOLMOD_INVALID << std::endl;
            return false;
        }
    }
    times_.assemble = secondsSince(assembleStart);
    solverThreadScope threads;
    auto f = std::make_unique<choleskyFactor>();
    cholmod_sparse s = viewLower(*AtA_);
    const clock::time_point analyseStart = clock::now();
    f->L = cholmod_analyze(&s, &f->common);
    times_.analyse = secondsSince(analyseStart);
    bool ok = f->L != nullptr && f->common.status == CHOLMOD_OK;
    if (ok) {
        const clock::time_point factoriseStart = clock::now();
        ok = cholmod_factorize(&s, f->L, &f->common) != 0 && f->common.status == CHOLMOD_OK &&
             f->L->minor == f->L->n;
        times_.factorise = secondsSince(factoriseStart);
    }
    if (!ok) {
        const int rc = f->common.status != CHOLMOD_OK ? f->common.status : CHOLMOD_NOT_POSDEF;
        std::cout << "factorATA, false, rc" << rc << std::endl;
        return false;
    }
    factor_ = std::move(f);
    return true;
}

bool sparseSystem::solve(const double* b, double* x)
{
    if (factor_ == nullptr && !factor()) {
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(columns_);
    if (rhsBuffer_.size() != 3 * n) {
        rhsBuffer_.assign(3 * n, 0.0);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        ccsMultiplySymmetric(*At_, b + i * static_cast<std::size_t>(rows_), rhsBuffer_.data() + i * n);
    }
    cholmod_dense rhs{};
    rhs.nrow = n;
    rhs.ncol = 3;
    rhs.nzmax = 3 * n;
    rhs.d = n;
    rhs.x = rhsBuffer_.data();
    rhs.xtype = CHOLMOD_REAL;
    rhs.dtype = CHOLMOD_DOUBLE;
    cholmod_common& c = factor_->common;
    solverThreadScope threads;
    cholmod_dense* solution = cholmod_solve(CHOLMOD_A, factor_->L, &rhs, &c);
    if (solution == nullptr) {
        return false;
    }
    const double* values = static_cast<const double*>(solution->x);
    const bool finite = c.status == CHOLMOD_OK &&
                        std::all_of(values, values + 3 * n, [](double v) { return std::isfinite(v); });
    if (finite) {
        std::copy(values, values + 3 * n, x);
    }
    cholmod_free_dense(&solution, &c);
    return finite;
}

} // namespace NUX::THIRD_PARTY::LUMO
