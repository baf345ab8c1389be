#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <vector>

#include "cam/model/curves/vec.h"

namespace orvalia::cam::curves {

// What a SPLINE entity holds, in world coordinates, as read. Either control points (with knots
// and, for a rational curve, weights) or fit points only.
struct DxfSpline {
    int degree = 3;
    bool periodic = false;  // flag 2
    std::vector<double> knots;
    std::vector<Vec3> control;
    std::vector<double> weights;  // empty: all 1
    std::vector<Vec3> fit;
    std::optional<Vec3> start_tangent, end_tangent;  // codes 12/22/32, 13/23/33
};

// Bounds on what one SPLINE may hold. Each value read costs time and memory before the curve
// can be fitted, and no drawing program writes more than a few thousand.
inline constexpr std::size_t kMaxControlPoints = 100'000;
// The highest degree any CAD program writes is 11; beyond a few dozen each evaluation would
// cost more than the rest of the reading.
inline constexpr int kMaxDegree = 30;

// A non-uniform rational B-spline in the XY plane, checked: 1 ≤ degree < control points,
// knots non-decreasing, one per control point plus degree + 1, weights positive, the domain
// [knots[degree], knots[control count]] not empty, everything finite.
struct Nurbs {
    int degree = 1;
    std::vector<double> knots;
    std::vector<Point> control;
    std::vector<double> weights;  // one per control point (1 where the file gave none)

    double Start() const { return knots[degree]; }
    double End() const { return knots[control.size()]; }
};

// Checks `spline` and maps it: control points through `map` (a NURBS is invariant under
// affine maps, weights unchanged), fit points first interpolated in 3D as the reference does
// it (the interpolation measures chord lengths, which the map would change). A spline that
// does not make a curve is a Failure naming `line`.
Nurbs MapSpline(const DxfSpline& spline, const Projection& map, std::size_t line);

// The cubic B-spline through `fit` (chord-length parameters, natural knots, the end
// derivatives fixed), with the given end tangents or, where either is missing, tangents
// estimated from five points; the tangents' lengths are the total chord length. Throws a
// Failure naming `line` when the points do not make a curve.
struct Interpolated {
    std::vector<Vec3> control;
    std::vector<double> knots;
};
Interpolated InterpolateFitPoints(const std::vector<Vec3>& fit, std::optional<Vec3> start_tangent,
                                  std::optional<Vec3> end_tangent, std::size_t line);

// Point and first derivative of a NURBS by de Boor's algorithm on homogeneous coordinates. For
// low degrees each knot span's homogeneous polynomial is found once (from de Boor at degree + 1
// points of the span) and then evaluated by Horner's rule: the fitter asks many points of a span.
class NurbsEvaluator {
  public:
    explicit NurbsEvaluator(const Nurbs& nurbs);
    // `left`: at a knot, the derivative of the span that ends there.
    void Eval(double t, bool left, Point& point, Point& derivative) const;
    // Inline for the common case, a point inside the span asked last: the fitter asks several
    // per piece, and the call and span search would cost more than the polynomial.
    [[gnu::always_inline]] Point At(double t) const {
        const std::size_t k = last_span_;
        const auto& u = nurbs_.knots;
        if (nurbs_.degree <= kMaxPolynomialDegree && k >= static_cast<std::size_t>(nurbs_.degree) &&
            k < nurbs_.control.size() && u[k] < t && t < u[k + 1]) {
            if (const SpanPolynomial* polynomial = Cached(k))
                return PointOf(*polynomial, (t - u[k]) / (u[k + 1] - u[k]));
        }
        return AtSpan(t);
    }

  private:
    struct H {
        double x, y, w;
    };
    // Up to this degree the power basis found from equally spaced points reproduces de Boor
    // within about 1e-13 of the curve's size; above, every point is found by de Boor.
    static constexpr int kMaxPolynomialDegree = 5;
    // The homogeneous polynomial of one span in (t - knot) / width, lowest power first.
    struct SpanPolynomial {
        std::size_t span = 0;
        bool ready = false;
        std::array<H, kMaxPolynomialDegree + 1> c{};
    };

    // The point at s of a span's polynomial, by Horner's rule unrolled for the degree.
    // Always inline: returned from a call, the point's two halves are stored apart and read
    // back as one, a stall the fitter's sample loop would pay for every sample.
    template <int P>
    [[gnu::always_inline]] static Point PointOfDegree(const SpanPolynomial& polynomial, double s) {
        const auto& a = polynomial.c;
        H c = a[P];
#pragma GCC unroll 8
        for (int j = P - 1; j >= 0; --j) c = {c.x * s + a[j].x, c.y * s + a[j].y, c.w * s + a[j].w};
        return {c.x / c.w, c.y / c.w};
    }
    // f(std::integral_constant<int, P>) for the degree P of the curve, at most
    // kMaxPolynomialDegree: the work of a span compiled for each degree.
    template <class F>
    [[gnu::always_inline]] decltype(auto) WithDegree(F&& f) const {
        switch (nurbs_.degree) {
            case 1:
                return f(std::integral_constant<int, 1>{});
            case 2:
                return f(std::integral_constant<int, 2>{});
            case 3:
                return f(std::integral_constant<int, 3>{});
            case 4:
                return f(std::integral_constant<int, 4>{});
            default:
                return f(std::integral_constant<int, 5>{});
        }
    }
    [[gnu::always_inline]] Point PointOf(const SpanPolynomial& polynomial, double s) const {
        return WithDegree([&](auto degree) __attribute__((always_inline)) {
            return PointOfDegree<degree>(polynomial, s);
        });
    }
    // The span's polynomial where one of the two kept is it, else null.
    [[gnu::always_inline]] const SpanPolynomial* Cached(std::size_t k) const {
        for (std::size_t i = 0; i < polynomials_.size(); ++i)
            if (polynomials_[i].ready && polynomials_[i].span == k) {
                replace_next_ = 1 - i;
                return &polynomials_[i];
            }
        return nullptr;
    }
    // The same with the first derivative, for a span `width` wide.
    template <int P>
    static void PointAndDerivative(const SpanPolynomial& polynomial, double s, double width,
                                   Point& point, Point& derivative);
    Point AtSpan(double t) const;
    void DeBoor(std::size_t k, double t, Point& point, Point& derivative) const;
    const SpanPolynomial& PolynomialOf(std::size_t k) const;
    template <int P>
    void FillPolynomial(std::size_t k, SpanPolynomial& out) const;
    std::size_t SpanOf(double t) const;
    // de Boor's triangle over span k at t: the homogeneous point, and where asked the two points
    // left before its last step (their difference gives the derivative).
    H HomogeneousAt(std::size_t k, double t, H* before = nullptr, H* after = nullptr) const;
    template <int P>
    H HomogeneousAtDegree(std::size_t k, double t) const;
    static H DeBoorStep(H previous, H point, const std::vector<double>& u, std::size_t i, int p,
                        int r, double t);

    const Nurbs& nurbs_;
    // The span found last: the fitter asks along the curve, mostly within one span.
    mutable std::size_t last_span_ = 0;
    std::vector<H> homogeneous_;
    // Two spans: a fitted piece that crosses a knot samples both sides in turn.
    mutable std::array<SpanPolynomial, 2> polynomials_{};
    mutable std::size_t replace_next_ = 0;
};

}  // namespace orvalia::cam::curves
