#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cam/model/curves/ellipse.h"
#include "cam/model/curves/nurbs.h"
#include "cam/model/path.h"

namespace orvalia::cam::curves {

// The default distance allowed between a curve and the arcs cut for it (mm): with the
// program's numbers rounded to 0.001 mm, the cut stays within 0.005 mm of the curve.
inline constexpr double kDefaultTolerance = 0.002;

// A plane curve as the fitter sees it: a point and first derivative for each parameter in
// [Start(), End()].
class Curve {
  public:
    virtual ~Curve() = default;
    // `left`: at a knot, the derivative of the piece that ends there.
    virtual void Eval(double t, bool left, Point& point, Point& derivative) const = 0;
    // The point alone, as Eval finds it: the error samples need no derivative.
    virtual Point At(double t) const = 0;
    double Start() const { return breaks_.front().t; }
    double End() const { return breaks_.back().t; }

    // Where the curve's structure changes (knots), sorted, with the ends: the fitter samples
    // every span it crosses. `corner` marks where the tangent may turn abruptly.
    struct Break {
        double t;
        bool corner;
    };
    const std::vector<Break>& Breaks() const { return breaks_; }

  protected:
    std::vector<Break> breaks_;
};

class NurbsCurve final : public Curve {
  public:
    explicit NurbsCurve(const Nurbs& nurbs);
    void Eval(double t, bool left, Point& point, Point& derivative) const override {
        evaluator_.Eval(t, left, point, derivative);
    }
    [[gnu::always_inline]] Point At(double t) const override { return evaluator_.At(t); }

  private:
    NurbsEvaluator evaluator_;
};

class EllipseCurve final : public Curve {
  public:
    explicit EllipseCurve(const EllipticArc& arc);
    void Eval(double t, bool left, Point& point, Point& derivative) const override;
    Point At(double t) const override;

  private:
    EllipticArc arc_;
};

struct FitOptions {
    double tolerance = kDefaultTolerance;
    std::size_t max_pieces = 1'000'000;  // more is a Failure
    std::string what;                    // "SPLINE at line 12", for the message
    std::string beyond;  // the message past max_pieces, when it is the drawing's limit
};

// Appends to `out` a chain of arcs and lines from the curve's start to its end, each point of
// it within `tolerance` of the curve and the curve within `tolerance` of it; tangent-continuous
// wherever the curve is; consecutive pieces on one circle or one line joined. Pieces are made
// as long as the tolerance allows: each biarc spans as far as the predicted error lets it.
// Returns the number of segments appended.
std::size_t FitArcs(const Curve& curve, const FitOptions& options, std::vector<Segment>& out);

// An elliptical arc as arcs: exact ones for a circle, lines for an ellipse seen edge-on, fitted
// biarcs otherwise.
std::size_t FitEllipse(const EllipticArc& arc, const FitOptions& options,
                       std::vector<Segment>& out);

// A NURBS as arcs.
std::size_t FitNurbs(const Nurbs& nurbs, const FitOptions& options, std::vector<Segment>& out);

}  // namespace orvalia::cam::curves
