// Sparse, square or tall, unsymmetric system gathered entry by entry and
// solved in the least-squares sense through its normal equations: the lower
// triangle of At*A is factorised once (sparse Cholesky with the AMD ordering,
// CHOLMOD choosing between simplicial and supernodal, on solverThreads()
// threads) and every solve back-substitutes three right-hand sides at once.
// Also the compressed-column matrices and helpers the system is built from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace NUX::THIRD_PARTY::LUMO {

// Compressed-column matrix: column pointers (columns + 1 entries, 0-based),
// row indices and values, column by column in ascending row order.
struct ccsMatrix {
    static constexpr int DOUBLE = 2048;
    static constexpr int SYMMETRIC = 8;
    static constexpr int LOWER = 1;
    // Double, symmetric, lower triangle stored.
    static constexpr int SYMMETRIC_LOWER = DOUBLE | SYMMETRIC | LOWER;

    int columns = 0;
    int rows = 0;
    int flags = 0;
    std::vector<int> colptr;
    std::vector<int> rowind;
    std::vector<double> values;

    int nonZeros() const { return colptr.empty() ? 0 : colptr.back(); }
};

using ccsColumns = std::vector<std::map<int, double>>;

// Matrix of `rows` rows, one column per map. Null without the DOUBLE flag.
// SYMMETRIC|LOWER keeps row >= column only, SYMMETRIC alone row <= column.
std::unique_ptr<ccsMatrix> ccsFromColumns(const ccsColumns& entries, int rows, int flags);
// Transpose; a symmetric matrix is copied unchanged. Null without DOUBLE.
std::unique_ptr<ccsMatrix> ccsTranspose(const ccsMatrix& m);
// Lower triangle of L*R (flags SYMMETRIC_LOWER). Null when the dimensions do
// not chain both ways, when L is symmetric or when R is a lower triangle.
std::unique_ptr<ccsMatrix> ccsLowerProduct(const ccsMatrix& l, const ccsMatrix& r);
// y (m.rows values) = M*x.
void ccsMultiply(const ccsMatrix& m, const double* x, double* y);
// Same, with a stored symmetric triangle acting as the full matrix.
void ccsMultiplySymmetric(const ccsMatrix& m, const double* x, double* y);

class sparseSystem {
public:
    sparseSystem(int rows, int columns);
    ~sparseSystem();
    sparseSystem(const sparseSystem&) = delete;
    sparseSystem& operator=(const sparseSystem&) = delete;

    // Sets (overwrites) entry (row, column); drops any assembled matrix and
    // factor. False, nothing changed, when the indices are out of range
    // (column >= columns(), or negative).
    bool setEntry(int row, int column, double value);
    // Releases everything and empties the system; only before deletion.
    void reset();
    // Assembles A, At and the lower triangle of At*A when needed and
    // factorises it. False, with "factorATA, false, rc<code>" on standard
    // output, when the factorisation fails; the system then has no factor.
    bool factor();
    // b: three right-hand sides of rows() values each, one after the other;
    // x: three solutions of columns() values each. Factorises first when there
    // is no factor. False when factorisation or solve fails; x is then
    // untouched.
    bool solve(const double* b, double* x);

    // Seconds spent by the last factor() in each of its steps.
    struct factorTimes {
        double assemble = 0; // A, At and the lower triangle of At*A
        double analyse = 0;  // fill-reducing ordering and symbolic factor
        double factorise = 0;
    };
    const factorTimes& lastFactorTimes() const { return times_; }

    // Threads CHOLMOD and its BLAS run on in factor() and solve(). With one,
    // no OpenMP region may become active meanwhile (CHOLMOD's fixed-size
    // teams included). The caller's thread count and active-level limit are
    // restored afterwards.
    static int solverThreads();

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    bool hasFactor() const { return factor_ != nullptr; }
    // The assembled matrix, null until the first factor().
    const ccsMatrix* matrixA() const { return A_.get(); }
    const ccsMatrix* matrixAtA() const { return AtA_.get(); }

private:
    struct choleskyFactor;

    void releaseMatrices();
    std::unique_ptr<ccsMatrix> assembleA() const;

    std::unique_ptr<ccsMatrix> A_;
    std::unique_ptr<ccsMatrix> At_;
    std::unique_ptr<ccsMatrix> AtA_;
    std::unique_ptr<choleskyFactor> factor_;
    std::vector<double> rhsBuffer_;
    factorTimes times_;
    // Entries in the order they were set; a later one for the same place
    // overwrites an earlier one when the matrix is assembled.
    struct entry {
        int column;
        int row;
        double value;
    };
    std::vector<entry> entries_;
    int rows_ = 0;
    int columns_ = 0;
};

} // namespace NUX::THIRD_PARTY::LUMO
