// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The steps the selection of one fan is made of, shared by the blade-angle
// and the speed selection.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "interpolation/DerivedColumns.h"
#include "model/Properties.h"
#include "model/Value.h"
#include "selection/Candidate.h"

namespace brovik::selection {

using Point = std::array<double, kPropertyCount>;

// a + w (b - a), giving a itself at w = 0 and b itself at w = 1, so that a
// point on a line or a line value is taken as it stands.
inline double lerp(double a, double b, double w) {
    if (w == 0.0) return a;
    if (w == 1.0) return b;
    return a + w * (b - a);
}

Point lerpPoint(const Point& a, const Point& b, double w);

// The processed fan's lines: data[point][property][line] and the line values.
struct Lines {
    const NumArray* data = nullptr;
    const std::vector<double>* values = nullptr;
    std::size_t points() const { return data->dim(0); }
    std::size_t count() const { return data->dim(2); }
    double at(std::size_t i, int p, std::size_t line) const { return (*data)(i, static_cast<std::size_t>(p), line); }
    Point point(std::size_t i, std::size_t line) const;
    // Positions of the lines in ascending line value (equal values in record order).
    std::vector<std::size_t> ascending() const;
};
// nullopt when the record holds no points x 9 x lines "data" with one
// "Interpolation Angles" value per line.
std::optional<Lines> linesOf(const Map& record);

// The properties of every line at flow Q: linear between the first two
// neighbouring points whose finite flows bracket Q. nullopt for a line
// without such a pair, or whose pressure of the duty point's kind is not a
// number there.
std::vector<std::optional<Point>> atFlow(const Lines& lines, double Q, int pressureProperty);

// Where the system curve p = a Q^2 meets a line drawn straight between its
// points: on the segment from `point` to point + 1, at `t` along it.
struct SystemCurveMeeting {
    std::size_t point = 0;
    double t = 0;
    double flow = 0;
};

// The meetings of system curves with a fan's lines, for many duty points on
// one fan (a catalog by flow). Built once; a line whose ratio p / Q^2 falls
// along it (pressure falling, flow rising: every ordinary fan curve) is met
// by a binary search and a look at the segments around it, any other line
// by looking at all its segments. The meetings equal those of a full search.
class SystemCurveIndex {
public:
    SystemCurveIndex(const Lines& lines, int pressureProperty);
    // The greatest-flow meeting of p = a Q^2 with each line (none where it
    // does not meet the line), into out (one per line). hints, one per line
    // (any values at first), carry the search from one duty point to a
    // nearby one; the meetings are the same with or without them.
    void meet(double a, std::vector<std::optional<SystemCurveMeeting>>& out,
              std::vector<std::size_t>* hints = nullptr) const;

private:
    const Lines* lines_;
    int pressure_;
    std::vector<char> falling_;  // per line: its ratio p / Q^2 never rises
    std::vector<double> ratio_;  // [line * points + point]
};

// Recomputes a point's efficiencies, motor efficiency and FEI from its flow,
// pressures and power, as every derived value of a processed fan is made.
void deriveAt(Point& point, const FanSettings& settings);

// The blade-angle and the speed selection of one fan; each fills value,
// properties (derived ones recomputed at the duty point), reached, the
// drawing fields and, when not reached, the reason. The second form is for
// callers that ask one flow many times: `at` is atFlow of the duty flow and
// `derive` the fan's derived columns; `index` serves the same purpose for
// speed fans.
void selectBladeAngle(const Lines& lines, const Map& record, const DutyPoint& duty, Candidate& out);
void selectBladeAngle(const Lines& lines, const DerivedColumns& derive, const std::vector<std::optional<Point>>& at,
                      const DutyPoint& duty, Candidate& out);
void selectSpeed(const Lines& lines, const Map& record, const DutyPoint& duty, Candidate& out);
void selectSpeed(const Lines& lines, const DerivedColumns& derive, const DutyPoint& duty, Candidate& out,
                 const SystemCurveIndex* index, std::vector<std::size_t>* hints = nullptr);

// Whether a line value and flow lie within what was measured for the fan:
// the value between two measured lines (or on one), and the flow between the
// measured flows of those lines interpolated to the value. For speed fans the
// measured flows are first carried to the value by the fan laws. Without its
// input fan the value alone is checked against "Input Angles".
bool withinMeasured(const Value& root, const Map& record, FanKind kind, double value, double flow);

}  // namespace brovik::selection
