/*
 * Checks a sparse least-squares solver and the column-compressed matrix helpers below it against
 * small dense references. The system tests set entries, factor or solve, and then look at the
 * returned flags, the assembled matrices and the solution. They also check that the caller's
 * OpenMP settings and thread count survive. The helper tests build matrices from dense literals
 * through columnsOf and read single places back with at. Where a failing factor prints to standard
 * output, the tests capture it so the message stays out of the test log or can be checked.
 */
#include "solver_plugin/sparseSystem.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <random>
#include <thread>

namespace {

using namespace NUX::THIRD_PARTY::LUMO;

// Turns dense rows into one row-to-value map per column. Zeros are left out, so they never become
// stored entries. The column count comes from the first row, so no later row may be longer. The
// rows {1, 2}, {0, 3} give column 0 = {0: 1} and column 1 = {0: 2, 1: 3}.
ccsColumns columnsOf(const std::vector<std::vector<double>>& dense)
{
    ccsColumns c(dense.empty() ? 0 : dense[0].size());
    for (std::size_t r = 0; r < dense.size(); ++r) {
        for (std::size_t k = 0; k < dense[r].size(); ++k) {
            if (dense[r][k] != 0.0) {
                c[k][static_cast<int>(r)] = dense[r][k];
            }
        }
    }
    return c;
}

// Scans the slice of rowind that colptr gives for the column. A place that is not stored reads as
// 0.0, so the unstored half of a symmetric matrix reads as zero too.
double at(const ccsMatrix& m, int row, int column)
{
    for (int k = m.colptr[column]; k < m.colptr[column + 1]; ++k) {
        if (m.rowind[k] == row) {
            return m.values[k];
        }
    }
    return 0.0;
}

TEST(sparseSystem, assemblyOverwritesAndGrowsRows)
{
    sparseSystem s(2, 2);
    ASSERT_TRUE(s.setEntry(0, 0, 1.0));
    ASSERT_TRUE(s.setEntry(0, 0, 4.0));
    ASSERT_TRUE(s.setEntry(1, 1, 2.0));
    ASSERT_TRUE(s.setEntry(3, 1, 1.0)); // a row beyond the current count
    EXPECT_EQ(s.rows(), 4);
    // Unlike the rows, the columns do not grow: column 2 of a two-column system is refused, as is
    // a negative row.
    EXPECT_FALSE(s.setEntry(0, 2, 1.0));
    EXPECT_FALSE(s.setEntry(-1, 0, 1.0));
    // The columns are now (4, 0, 0, 0) and (0, 2, 0, 1), so AtA is diag(16, 5) and can be
    // factorised although row 2 is empty.
    ASSERT_TRUE(s.factor());
    ASSERT_NE(s.matrixA(), nullptr);
    EXPECT_EQ(s.matrixA()->rows, 4);
    EXPECT_EQ(at(*s.matrixA(), 0, 0), 4.0);
    // Setting an entry drops the factor and the assembled matrices.
    s.setEntry(1, 1, 3.0);
    EXPECT_FALSE(s.hasFactor());
    EXPECT_EQ(s.matrixA(), nullptr);
}

// Entries set in any order, places set several times: the assembled matrix
// is the one an ordered map per column holding the last value would give.
TEST(sparseSystem, assemblyKeepsTheLastValueOfEachPlaceInRowOrder)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> row(0, 29), column(0, 19);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    sparseSystem s(30, 20);
    ccsColumns reference(20);
    // 400 draws fall on 30 x 20 = 600 places, so repeated places are practically certain and the
    // overwrite rule is exercised.
    for (int k = 0; k < 400; ++k) {
        const int r = row(rng), c = column(rng);
        const double v = value(rng);
        ASSERT_TRUE(s.setEntry(r, c, v));
        reference[c][r] = v;
    }
    testing::internal::CaptureStdout();
    s.factor(); // the matrix is assembled whether or not it factorises
    testing::internal::GetCapturedStdout();
    const auto expected = ccsFromColumns(reference, 30, ccsMatrix::DOUBLE);
    ASSERT_NE(s.matrixA(), nullptr);
    // Exact comparison is right here because the values are stored and not computed. Equal colptr
    // and rowind also show that a repeated place leaves one entry and that rows ascend within a
    // column.
    EXPECT_EQ(s.matrixA()->colptr, expected->colptr);
    EXPECT_EQ(s.matrixA()->rowind, expected->rowind);
    EXPECT_EQ(s.matrixA()->values, expected->values);
}

TEST(sparseSystem, identitySolvesIntoItsRightHandSide)
{
    sparseSystem s(3, 3);
    for (int i = 0; i < 3; ++i) {
        s.setEntry(i, i, 1.0);
    }
    // solve takes three right-hand sides stored one after the other, so three rows need nine
    // values.
    const std::vector<double> b = {1, 2, 3, -4, 5.5, 6, 7e3, -8e-3, 9};
    std::vector<double> x(9, 0.0);
    ASSERT_TRUE(s.solve(b.data(), x.data())); // factorises on demand
    for (int i = 0; i < 9; ++i) {
        // The tolerance scales with the value, since b spans from 8e-3 to 7e3; it would be zero
        // for a zero entry, and b has none.
        EXPECT_NEAR(x[i], b[i], 1e-12 * std::abs(b[i]));
    }
}

TEST(sparseSystem, solvesTallSystemInLeastSquares)
{
    // Four equations, two unknowns: the normal-equation answer.
    sparseSystem s(4, 2);
    const double a[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 2; ++c) {
            if (a[r][c] != 0) {
                s.setEntry(r, c, a[r][c]);
            }
        }
    }
    // Three right-hand sides of four rows. AtA is 3 times the identity, so the first, with Atb =
    // (4, 5), gives (4/3, 5/3). The second gives zeros, and the third is met exactly by (2, 2).
    std::vector<double> b = {1, 2, 3, 0, 0, 0, 0, 0, 2, 2, 4, 0};
    std::vector<double> x(6, 0.0);
    ASSERT_TRUE(s.solve(b.data(), x.data()));
    Eigen::Matrix<double, 4, 2> A;
    A << 1, 0, 0, 1, 1, 1, 1, -1;
    for (int k = 0; k < 3; ++k) {
        // The stride is the row count in b but the column count in x: side k starts at b[4k] and
        // its answer at x[2k].
        const Eigen::Vector4d bk(b[4 * k], b[4 * k + 1], b[4 * k + 2], b[4 * k + 3]);
        const Eigen::Vector2d xk = (A.transpose() * A).ldlt().solve(A.transpose() * bk);
        EXPECT_NEAR(x[2 * k], xk[0], 1e-12);
        EXPECT_NEAR(x[2 * k + 1], xk[1], 1e-12);
    }
}

// The factor runs on the solver's own thread count and hands the caller's
// OpenMP setting back unchanged, also when it fails; each step's time is kept.
TEST(sparseSystem, keepsTheCallersThreadCountAndStepTimes)
{
    const int n = 40 * 40;
    sparseSystem s(n, n);
    for (int r = 0; r < 40; ++r) {
        for (int c = 0; c < 40; ++c) {
            const int i = r * 40 + c;
            // Only the left and upper neighbours are set, so A is lower triangular with 4.5 on the
            // diagonal. It is therefore nonsingular, and AtA is positive definite.
            s.setEntry(i, i, 4.5);
            if (c > 0) s.setEntry(i, i - 1, -1.0);
            if (r > 0) s.setEntry(i, i - 40, -1.0);
        }
    }
    // Kept so that the tests that follow in this process get back the setting they started with.
    const int before = omp_get_max_threads();
    omp_set_num_threads(3);
    ASSERT_TRUE(s.factor());
    EXPECT_EQ(omp_get_max_threads(), 3);
    const auto& t = s.lastFactorTimes();
    EXPECT_GE(t.assemble, 0.0);
    // Only the sum has to be positive, so one of the two steps may read zero on a coarse clock.
    EXPECT_GT(t.analyse + t.factorise, 0.0);
    std::vector<double> b(3 * static_cast<std::size_t>(n), 1.0), x(b.size());
    ASSERT_TRUE(s.solve(b.data(), x.data()));
    EXPECT_EQ(omp_get_max_threads(), 3);

    // Column 1 has no entry, which makes AtA singular and takes factor through its failing exit.
    sparseSystem singular(2, 2);
    singular.setEntry(0, 0, 1.0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(singular.factor());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(omp_get_max_threads(), 3);
    omp_set_num_threads(before);
    EXPECT_GE(sparseSystem::solverThreads(), 1);
}

// Linux lists one directory per live thread under /proc/self/task, so the count covers the whole
// process, idle OpenMP workers included.
std::size_t threadsOfProcess()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A 3D grid Laplacian has supernodes large enough for CHOLMOD's own fixed
// four-thread teams; with one solver thread they must stay on the caller,
// or under load the teams spin-wait for each other. Run on a fresh thread so
// any OpenMP team it made would still be alive when counted.
TEST(sparseSystem, largeFactorStaysOnTheCallingThread)
{
    // The thread comparison below only holds with one solver thread, so with another count the
    // test ends here.
    ASSERT_EQ(sparseSystem::solverThreads(), 1);
    // The worker writes these and the test reads them only after join, so no lock is needed.
    std::size_t before = 0, after = 0;
    int levels = -1;
    bool factored = false, solved = false;
    std::thread worker([&] {
        const int k = 24;
        const int n = k * k * k;
        sparseSystem s(n, n);
        for (int z = 0; z < k; ++z)
            for (int y = 0; y < k; ++y)
                for (int x = 0; x < k; ++x) {
                    // x runs fastest, so the neighbours in x, y and z lie 1, 24 and 576 places
                    // back.
                    const int i = (z * k + y) * k + x;
                    s.setEntry(i, i, 6.5);
                    if (x > 0) s.setEntry(i, i - 1, -1.0);
                    if (y > 0) s.setEntry(i, i - k, -1.0);
                    if (z > 0) s.setEntry(i, i - k * k, -1.0);
                }
        // Two levels allow a nested parallel region to get a team of its own, which is the case
        // under test.
        omp_set_max_active_levels(2);
        // The worker itself is alive at both counts and cancels out of the comparison.
        before = threadsOfProcess();
        factored = s.factor();
        std::vector<double> b(3 * static_cast<std::size_t>(n), 1.0), x(b.size());
        solved = s.solve(b.data(), x.data());
        after = threadsOfProcess();
        levels = omp_get_max_active_levels();
    });
    worker.join();
    EXPECT_TRUE(factored);
    EXPECT_TRUE(solved);
    EXPECT_EQ(after, before);
    EXPECT_EQ(levels, 2); // the caller's setting is restored
}

TEST(sparseSystem, singularSystemFailsAndLeavesSolutionUntouched)
{
    sparseSystem s(3, 3);
    s.setEntry(0, 0, 1.0);
    s.setEntry(1, 1, 1.0); // column 2 stays empty
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s.factor());
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with start 0 can only match at the beginning, so this tests the prefix and leaves the
    // code after it open.
    EXPECT_EQ(out.rfind("factorATA, false, rc", 0), 0u) << out;
    EXPECT_FALSE(s.hasFactor());
    EXPECT_NE(s.matrixAtA(), nullptr); // matrices are kept

    const std::vector<double> b(9, 1.0);
    // The value 42 marks untouched memory: after the failed solve the whole vector must still hold
    // it.
    std::vector<double> x(9, 42.0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s.solve(b.data(), x.data()));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(x, std::vector<double>(9, 42.0));
}

TEST(ccsHelpers, fromColumnsHonoursFlags)
{
    // A symmetric matrix with 7 non-zeros: 3 on the diagonal and 2 on either side. One triangle
    // with its diagonal therefore stores 5.
    const auto cols = columnsOf({{1, 2, 0}, {2, 3, 4}, {0, 4, 5}});
    // Without DOUBLE among the flags no matrix is made.
    EXPECT_EQ(ccsFromColumns(cols, 3, ccsMatrix::SYMMETRIC | ccsMatrix::LOWER), nullptr);
    const auto full = ccsFromColumns(cols, 3, ccsMatrix::DOUBLE);
    const auto lower = ccsFromColumns(cols, 3, ccsMatrix::SYMMETRIC_LOWER);
    const auto upper = ccsFromColumns(cols, 3, ccsMatrix::DOUBLE | ccsMatrix::SYMMETRIC);
    EXPECT_EQ(full->nonZeros(), 7);
    EXPECT_EQ(lower->nonZeros(), 5);
    EXPECT_EQ(upper->nonZeros(), 5);
    EXPECT_EQ(lower->rowind, (std::vector<int>{0, 1, 1, 2, 2}));
    EXPECT_EQ(upper->rowind, (std::vector<int>{0, 0, 1, 1, 2}));
    // The columns hold 2, 3 and 2 entries, and their running sum gives 0, 2, 5, 7.
    EXPECT_EQ(full->colptr, (std::vector<int>{0, 2, 5, 7}));
    EXPECT_EQ(lower->flags, ccsMatrix::SYMMETRIC_LOWER);

    // The stored triangle acts as the whole matrix in the symmetric product.
    const double x[3] = {1, -2, 3};
    double yFull[3];
    double yLower[3];
    // Both products must give (-3, 8, 7); the middle row, for example, is 2 - 6 + 12.
    ccsMultiply(*full, x, yFull);
    ccsMultiplySymmetric(*lower, x, yLower);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(yFull[i], yLower[i]);
    }
}

TEST(ccsHelpers, transposeMirrorsAndCopiesSymmetric)
{
    const auto m = ccsFromColumns(columnsOf({{1, 0, 2}, {0, 3, 4}}), 2, ccsMatrix::DOUBLE);
    const auto t = ccsTranspose(*m);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows, 3);
    EXPECT_EQ(t->columns, 2);
    EXPECT_EQ(t->nonZeros(), 4);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(at(*t, c, r), at(*m, r, c));
        }
    }
    // Mirroring the stored lower triangle would turn it into an upper one, so a symmetric matrix
    // has to come back with its arrays unchanged.
    const auto s = ccsFromColumns(columnsOf({{1, 2}, {2, 3}}), 2, ccsMatrix::SYMMETRIC_LOWER);
    const auto st = ccsTranspose(*s);
    EXPECT_EQ(st->colptr, s->colptr);
    EXPECT_EQ(st->rowind, s->rowind);
    EXPECT_EQ(st->values, s->values);
    // The flags are cleared on a copy, which leaves m intact.
    ccsMatrix single = *m;
    single.flags = 0;
    EXPECT_EQ(ccsTranspose(single), nullptr);
}

TEST(ccsHelpers, lowerProductIsLowerTriangleOfNormalMatrix)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const auto& [rows, columns] : {std::pair{3, 3}, std::pair{7, 4}}) {
        std::vector<std::vector<double>> dense(rows, std::vector<double>(columns, 0.0));
        Eigen::MatrixXd A = Eigen::MatrixXd::Zero(rows, columns);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                // Leaves a third of the pattern empty, such as (1, 0) and (0, 2), so the product
                // also has to cope with rows that do not match up.
                if ((r + 2 * c) % 3 != 1) {
                    dense[r][c] = A(r, c) = value(random);
                }
            }
        }
        const auto a = ccsFromColumns(columnsOf(dense), rows, ccsMatrix::DOUBLE);
        // The underscore keeps the helper function at visible; a local of that name would hide it
        // from the checks below.
        const auto at_ = ccsTranspose(*a);
        const auto p = ccsLowerProduct(*at_, *a);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->flags, ccsMatrix::SYMMETRIC_LOWER);
        const Eigen::MatrixXd expected = A.transpose() * A;
        for (int c = 0; c < columns; ++c) {
            for (int k = p->colptr[c]; k < p->colptr[c + 1]; ++k) {
                EXPECT_GE(p->rowind[k], c);
            }
            // Rows start at the diagonal because the places above it are not stored and would read
            // as zero.
            for (int r = c; r < columns; ++r) {
                EXPECT_NEAR(at(*p, r, c), expected(r, c), 1e-12);
            }
        }
        // Mismatched dimensions and wrong flags give nothing.
        if (rows != columns) {
            // For the 7 x 4 case the inner sizes are 4 and 7. A square matrix would fit itself,
            // hence the condition.
            EXPECT_EQ(ccsLowerProduct(*a, *a), nullptr);
        }
        // In the 3 x 3 case the sizes fit, so it is the half-stored first factor alone that gets
        // refused.
        EXPECT_EQ(ccsLowerProduct(*p, *a), nullptr);
    }
}

} // namespace
