#include "cam/model/curves/nurbs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "cam/model/curves/banded.h"
#include "platform/failure.h"

namespace orvalia::cam::curves {
namespace {

[[noreturn]] void Fail(std::size_t line, const std::string& what) {
    throw Failure("SPLINE at line " + std::to_string(line) + ": " + what);
}

bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vec3 Unit(Vec3 v, double length) {
    return (length / Length(v)) * v;
}

// The p + 1 basis functions of degree p that are non-zero on knot span `span` at t.
void BasisFunctions(const std::vector<double>& knots, std::size_t span, int p, double t,
                    double* n) {
    std::array<double, kMaxDegree + 2> left{}, right{};
    n[0] = 1;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0;
        for (int r = 0; r < j; ++r) {
            const double denominator = right[r + 1] + left[j - r];
            const double temp = denominator != 0 ? n[r] / denominator : 0;
            n[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        n[j] = saved;
    }
}

// The span of `knots` (degree p, `count` control points) that holds t; the last non-empty
// one for the end of the domain.
std::size_t FindSpan(const std::vector<double>& knots, int p, std::size_t count, double t) {
    if (t >= knots[count]) {
        std::size_t span = count - 1;
        while (span > static_cast<std::size_t>(p) && knots[span] >= knots[span + 1]) --span;
        return span;
    }
    if (t <= knots[p]) {
        std::size_t span = p;
        while (knots[span + 1] <= t) ++span;
        return span;
    }
    const auto it = std::upper_bound(knots.begin() + p, knots.begin() + count + 1, t);
    return static_cast<std::size_t>(it - knots.begin()) - 1;
}

// A periodic spline may come with one knot more than control points (the period's knots
// only): unroll it into the clamped-free form with the first `degree` control points repeated.
void UnrollPeriodic(DxfSpline& s) {
    const std::size_t n = s.control.size();
    const int p = s.degree;
    if (!s.periodic || s.knots.size() != n + 1 || n < static_cast<std::size_t>(p)) return;
    const double period = s.knots[n] - s.knots[0];
    std::vector<double> knots;
    for (int i = -p; i <= static_cast<int>(n) + p; ++i) {
        const int k = ((i % static_cast<int>(n)) + static_cast<int>(n)) % static_cast<int>(n);
        const int turns = (i - k) / static_cast<int>(n);
        knots.push_back(s.knots[k] + turns * period);
    }
    for (int i = 0; i < p; ++i) s.control.push_back(s.control[i]);
    if (!s.weights.empty())
        for (int i = 0; i < p; ++i) s.weights.push_back(s.weights[i]);
    s.knots = std::move(knots);
}

}  // namespace

Interpolated InterpolateFitPoints(const std::vector<Vec3>& given, std::optional<Vec3> start_tangent,
                                  std::optional<Vec3> end_tangent, std::size_t line) {
    std::vector<Vec3> fit;
    for (const Vec3& p : given) {
        if (!Finite(p)) Fail(line, "a fit point is not a finite number");
        // A point repeated in place adds no chord and would make the equations singular.
        if (fit.empty() || !(fit.back() == p)) fit.push_back(p);
    }
    if (fit.size() < 2) Fail(line, "fewer than two distinct fit points");
    const std::size_t n = fit.size() - 1;

    std::vector<double> chord(n + 1, 0.0);
    for (std::size_t k = 1; k <= n; ++k) chord[k] = chord[k - 1] + Length(fit[k] - fit[k - 1]);
    const double total = chord[n];
    if (!(total > 0) || !std::isfinite(total)) Fail(line, "the fit points have no extent");
    std::vector<double> t(n + 1);
    for (std::size_t k = 0; k <= n; ++k) t[k] = chord[k] / total;
    t[n] = 1;

    // End tangents: the file's when it gives both (as the reference takes them), else the
    // five-point estimate, each scaled to the total chord length.
    Vec3 t0, t1;
    const bool given_both = start_tangent && end_tangent && Finite(*start_tangent) &&
                            Finite(*end_tangent) && Length(*start_tangent) > 0 &&
                            Length(*end_tangent) > 0;
    if (given_both) {
        t0 = *start_tangent;
        t1 = *end_tangent;
    } else if (n == 1) {
        t0 = t1 = fit[1] - fit[0];
    } else {
        // q[k] = P[k] - P[k-1] for k = 1..n-1 of the n+1 points, extended by two on each side
        // by linear extrapolation; qm1 stands for q[-1].
        const std::size_t m = n + 1;  // the number of points
        std::vector<Vec3> q(m + 2);
        for (std::size_t k = 1; k < m; ++k) q[k] = fit[k] - fit[k - 1];
        q[0] = 2.0 * q[1] - q[2];
        q[m] = 2.0 * q[m - 1] - q[m - 2];
        q[m + 1] = 2.0 * q[m] - q[m - 1];
        const Vec3 qm1 = 2.0 * q[0] - q[1];
        auto tangent = [](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
            const double v1 = Length(Cross(a, b)), v2 = Length(Cross(c, d));
            // Collinear neighbours leave the weights open; the middle serves.
            const double alpha = v1 + v2 > 0 ? v1 / (v1 + v2) : 0.5;
            return (1 - alpha) * b + alpha * c;
        };
        t0 = tangent(qm1, q[0], q[1], q[2]);
        t1 = tangent(q[m - 2], q[m - 1], q[m], q[m + 1]);
    }
    if (!(Length(t0) > 0) || !(Length(t1) > 0)) Fail(line, "the end tangents cannot be estimated");
    t0 = Unit(t0, total);
    t1 = Unit(t1, total);

    // Cubic, natural knots for a curve constrained by its end derivatives.
    constexpr int p = 3;
    const std::size_t count = n + 3;
    std::vector<double> knots(p + 1, 0.0);
    for (std::size_t k = 1; k < n; ++k) knots.push_back(t[k]);
    knots.insert(knots.end(), p + 1, 1.0);

    // Rows: the points at each t, with the two derivative conditions after the first and
    // before the last.
    std::vector<std::vector<double>> rows;
    std::vector<Vec3> rhs;
    std::array<double, p + 1> basis{};
    auto point_row = [&](double u) {
        std::vector<double> row(count, 0.0);
        const std::size_t span = FindSpan(knots, p, count, u);
        BasisFunctions(knots, span, p, u, basis.data());
        for (int j = 0; j <= p; ++j) row[span - p + j] = basis[j];
        return row;
    };
    for (std::size_t k = 0; k <= n; ++k) {
        rows.push_back(point_row(t[k]));
        rhs.push_back(fit[k]);
        if (k == 0) {
            std::vector<double> row(count, 0.0);
            row[0] = -1;
            row[1] = 1;
            rows.push_back(std::move(row));
            rhs.push_back((knots[p + 1] / p) * t0);
        }
    }
    {
        std::vector<double> row(count, 0.0);
        row[count - 2] = -1;
        row[count - 1] = 1;
        rows.insert(rows.end() - 1, std::move(row));
        rhs.insert(rhs.end() - 1, ((1.0 - knots[knots.size() - (p + 2)]) / p) * t1);
    }

    BandedSystem system(rows);
    if (!system.Factor()) Fail(line, "the fit points give no curve (singular equations)");
    std::vector<double> xs(count), ys(count), zs(count);
    for (std::size_t i = 0; i < count; ++i) {
        xs[i] = rhs[i].x;
        ys[i] = rhs[i].y;
        zs[i] = rhs[i].z;
    }
    system.Solve(xs);
    system.Solve(ys);
    system.Solve(zs);
    Interpolated out;
    out.knots = std::move(knots);
    for (std::size_t i = 0; i < count; ++i) {
        out.control.push_back({xs[i], ys[i], zs[i]});
        if (!Finite(out.control.back())) Fail(line, "the fit points give no curve");
    }
    return out;
}

Nurbs MapSpline(const DxfSpline& given, const Projection& map, std::size_t line) {
    DxfSpline s = given;
    if (s.control.size() > kMaxControlPoints || s.fit.size() > kMaxControlPoints)
        Fail(line, "more than " + std::to_string(kMaxControlPoints) + " points");
    if (s.control.empty()) {
        if (s.fit.empty()) Fail(line, "neither control points nor fit points");
        // A spline through fit points is cubic whatever degree it states.
        Interpolated fit = InterpolateFitPoints(s.fit, s.start_tangent, s.end_tangent, line);
        s.control = std::move(fit.control);
        s.knots = std::move(fit.knots);
        s.weights.clear();
        s.degree = 3;
        s.periodic = false;
    }
    const std::size_t n = s.control.size();
    if (s.degree < 1 || s.degree > kMaxDegree)
        Fail(line, "degree " + std::to_string(s.degree) + " is not between 1 and " +
                       std::to_string(kMaxDegree));
    if (static_cast<std::size_t>(s.degree) >= n)
        Fail(line, "degree " + std::to_string(s.degree) + " needs more than " + std::to_string(n) +
                       " control points");
    UnrollPeriodic(s);
    const std::size_t count = s.control.size();
    const int p = s.degree;
    if (s.knots.size() != count + p + 1)
        Fail(line, std::to_string(s.knots.size()) + " knots where " + std::to_string(n) +
                       " control points of degree " + std::to_string(p) + " need " +
                       std::to_string(count + p + 1));
    for (std::size_t i = 0; i < s.knots.size(); ++i) {
        if (!std::isfinite(s.knots[i])) Fail(line, "a knot is not a finite number");
        if (i > 0 && s.knots[i] < s.knots[i - 1])
            Fail(line, "the knots decrease at knot " + std::to_string(i + 1));
    }
    if (!(s.knots[p] < s.knots[count])) Fail(line, "the knots leave the curve no extent");
    if (!s.weights.empty() && s.weights.size() != count)
        Fail(line, std::to_string(s.weights.size()) + " weights for " + std::to_string(n) +
                       " control points");
    for (double w : s.weights)
        if (!(w > 0) || !std::isfinite(w)) Fail(line, "a weight is zero, negative or not finite");
    Nurbs out;
    out.degree = p;
    out.knots = std::move(s.knots);
    out.control.reserve(count);
    for (const Vec3& c : s.control) {
        if (!Finite(c)) Fail(line, "a control point is not a finite number");
        out.control.push_back(map.Apply(c));
        if (!std::isfinite(out.control.back().x) || !std::isfinite(out.control.back().y))
            Fail(line, "a control point is out of range");
    }
    out.weights = s.weights.empty() ? std::vector<double>(count, 1.0) : std::move(s.weights);
    return out;
}

NurbsEvaluator::NurbsEvaluator(const Nurbs& nurbs) : nurbs_(nurbs) {
    homogeneous_.reserve(nurbs.control.size());
    for (std::size_t i = 0; i < nurbs.control.size(); ++i) {
        const double w = nurbs.weights[i];
        homogeneous_.push_back({nurbs.control[i].x * w, nurbs.control[i].y * w, w});
    }
}

void NurbsEvaluator::Eval(double t, bool left, Point& point, Point& derivative) const {
    const int p = nurbs_.degree;
    const auto& u = nurbs_.knots;
    std::size_t k = SpanOf(t);
    if (left)
        while (k > static_cast<std::size_t>(p) && u[k] >= t) --k;
    const double width = u[k + 1] - u[k];
    // At a knot (the curve's ends among them) de Boor's exact corner points: a clamped end is
    // its control point to the last bit.
    if (p > kMaxPolynomialDegree || !(width > 0) || !(t > u[k] && t < u[k + 1]))
        return DeBoor(k, t, point, derivative);
    const SpanPolynomial& polynomial = PolynomialOf(k);
    const double s = (t - u[k]) / width;
    WithDegree(
        [&](auto degree) { PointAndDerivative<degree>(polynomial, s, width, point, derivative); });
}

template <int P>
void NurbsEvaluator::PointAndDerivative(const SpanPolynomial& polynomial, double s, double width,
                                        Point& point, Point& derivative) {
    const auto& a = polynomial.c;
    H c = a[P], dc{0, 0, 0};
#pragma GCC unroll 8
    for (int j = P - 1; j >= 0; --j) {
        dc = {dc.x * s + c.x, dc.y * s + c.y, dc.w * s + c.w};
        c = {c.x * s + a[j].x, c.y * s + a[j].y, c.w * s + a[j].w};
    }
    const double scale = 1 / width;
    dc = {dc.x * scale, dc.y * scale, dc.w * scale};
    point = {c.x / c.w, c.y / c.w};
    derivative = {(dc.x - dc.w * point.x) / c.w, (dc.y - dc.w * point.y) / c.w};
}

// One point of de Boor's triangle at level r: between `previous` and `point` (control i's
// column) by where t lies between the knots around control i.
inline NurbsEvaluator::H NurbsEvaluator::DeBoorStep(H previous, H point,
                                                    const std::vector<double>& u, std::size_t i,
                                                    int p, int r, double t) {
    const double denominator = u[i + p + 1 - r] - u[i];
    const double a = denominator != 0 ? (t - u[i]) / denominator : 0;
    return {(1 - a) * previous.x + a * point.x, (1 - a) * previous.y + a * point.y,
            (1 - a) * previous.w + a * point.w};
}

NurbsEvaluator::H NurbsEvaluator::HomogeneousAt(std::size_t k, double t, H* before,
                                                H* after) const {
    const int p = nurbs_.degree;
    const auto& u = nurbs_.knots;
    std::array<H, kMaxDegree + 1> d;
    for (int j = 0; j <= p; ++j) d[j] = homogeneous_[k - p + j];
    for (int r = 1; r <= p; ++r) {
        if (r == p && before) {
            *before = d[p - 1];
            *after = d[p];
        }
        for (int j = p; j >= r; --j) d[j] = DeBoorStep(d[j - 1], d[j], u, k - p + j, p, r, t);
    }
    return d[p];
}

std::size_t NurbsEvaluator::SpanOf(double t) const {
    const int p = nurbs_.degree;
    const auto& u = nurbs_.knots;
    const std::size_t count = nurbs_.control.size();
    const std::size_t k = last_span_;
    auto holds = [&](std::size_t i) {
        return i >= static_cast<std::size_t>(p) && i < count && u[i] <= t && t < u[i + 1];
    };
    // A piece that crosses a knot asks on both sides of it in turn.
    if (holds(k)) return k;
    if (holds(k + 1)) return last_span_ = k + 1;
    if (k > 0 && holds(k - 1)) return last_span_ = k - 1;
    return last_span_ = FindSpan(u, p, count, t);
}

// With the degree a constant, the loops below are unrolled whole (-O2 alone leaves them loops):
// the point's evaluation is then straight-line code the processor overlaps.
template <int P>
NurbsEvaluator::H NurbsEvaluator::HomogeneousAtDegree(std::size_t k, double t) const {
    const auto& u = nurbs_.knots;
    std::array<H, P + 1> d;
    for (int j = 0; j <= P; ++j) d[j] = homogeneous_[k - P + j];
#pragma GCC unroll 8
    for (int r = 1; r <= P; ++r) {
#pragma GCC unroll 8
        for (int j = P; j >= r; --j) d[j] = DeBoorStep(d[j - 1], d[j], u, k - P + j, P, r, t);
    }
    return d[P];
}

template <int P>
void NurbsEvaluator::FillPolynomial(std::size_t k, SpanPolynomial& out) const {
    const auto& u = nurbs_.knots;
    const double width = u[k + 1] - u[k];
    // The homogeneous curve at s = j / p, then Newton's divided differences, then the power
    // basis by expanding the Newton form.
    std::array<H, P + 1> f{};
#pragma GCC unroll 8
    for (int j = 0; j <= P; ++j) f[j] = HomogeneousAtDegree<P>(k, u[k] + width * j / P);
#pragma GCC unroll 8
    for (int level = 1; level <= P; ++level)
#pragma GCC unroll 8
        for (int j = P; j >= level; --j) {
            const double d = static_cast<double>(level) / P;
            f[j] = {(f[j].x - f[j - 1].x) / d, (f[j].y - f[j - 1].y) / d,
                    (f[j].w - f[j - 1].w) / d};
        }
    // Horner on the Newton form: c(s) = f0 + (s - s0)(f1 + (s - s1)(f2 + ...)).
    std::array<H, kMaxPolynomialDegree + 1> c{};
    c[0] = f[P];
    int length = 1;
    for (int j = P - 1; j >= 0; --j) {
        const double node = static_cast<double>(j) / P;
        // c := c * (s - node) + f[j]
        for (int i = length; i >= 1; --i)
            c[i] = {c[i - 1].x - node * c[i].x, c[i - 1].y - node * c[i].y,
                    c[i - 1].w - node * c[i].w};
        c[0] = {f[j].x - node * c[0].x, f[j].y - node * c[0].y, f[j].w - node * c[0].w};
        ++length;
    }
    out = {k, true, c};
}

const NurbsEvaluator::SpanPolynomial& NurbsEvaluator::PolynomialOf(std::size_t k) const {
    if (const SpanPolynomial* cached = Cached(k)) return *cached;
    SpanPolynomial& out = polynomials_[replace_next_];
    replace_next_ = 1 - replace_next_;
    // The degree known at compile time unrolls de Boor's triangle and the expansions.
    WithDegree([&](auto degree) { FillPolynomial<degree>(k, out); });
    return out;
}

void NurbsEvaluator::DeBoor(std::size_t k, double t, Point& point, Point& derivative) const {
    const int p = nurbs_.degree;
    const auto& u = nurbs_.knots;
    H before{0, 0, 0}, after{0, 0, 0};
    const H c = HomogeneousAt(k, t, &before, &after);
    const double span = u[k + 1] - u[k];
    const double scale = span != 0 ? p / span : 0;
    const H dc{scale * (after.x - before.x), scale * (after.y - before.y),
               scale * (after.w - before.w)};
    point = {c.x / c.w, c.y / c.w};
    // The quotient rule on (x w, y w) / w.
    derivative = {(dc.x - dc.w * point.x) / c.w, (dc.y - dc.w * point.y) / c.w};
}

Point NurbsEvaluator::AtSpan(double t) const {
    const int p = nurbs_.degree;
    const auto& u = nurbs_.knots;
    const std::size_t k = SpanOf(t);
    const double width = u[k + 1] - u[k];
    if (p > kMaxPolynomialDegree || !(width > 0) || !(t > u[k] && t < u[k + 1])) {
        Point point, derivative;
        DeBoor(k, t, point, derivative);
        return point;
    }
    // The same steps as Eval's, without the derivative's.
    return PointOf(PolynomialOf(k), (t - u[k]) / width);
}

}  // namespace orvalia::cam::curves
