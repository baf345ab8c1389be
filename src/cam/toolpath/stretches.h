#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "cam/model/path.h"
#include "cam/toolpath/order.h"

namespace orvalia::cam {

// A large drawing is toured in stretches of about this many contours, each planned alone and on
// a thread of its own: few enough that a stretch's trees stay in the caches, enough that the
// tours' seams are a small part of the travel. The count of stretches follows from the count of
// contours only, never from the threads, so the tour is the same on any machine.
inline constexpr std::size_t kStretchContours = 4'096;

// Splits contours laid out by place (neighbours on the sheet neighbours in the vector) into
// consecutive stretches to be cut one after another, and reorders them and their containers
// (`parent`, as ContainingContours gives it) to match: each outline goes into the stretch of its
// last hole, so that within every stretch holes come first and no hole is left for a later
// one. Contours with nothing to cut go past the last stretch. Returns where each stretch begins
// and, last, where the last one ends.
std::vector<std::size_t> LayStretches(std::vector<Path>& contours,
                                      std::vector<std::size_t>& parent);

// The same layout without moving the contours: `first` as LayStretches returns it, and for each
// place the contour laid out there (`from`, its index in `contours`); `parent` is made by place.
// The tour of each stretch then takes its contours from where they are (TourStretches), on its
// own thread, instead of all of them being moved first on one.
struct StretchLayout {
    std::vector<std::size_t> first, from;
};
StretchLayout PlanStretches(const std::vector<Path>& contours, std::vector<std::size_t>& parent);
// The contour at place c: contours[from[c]], or contours[c] without a `from` (laid out already).
inline Path& Placed(std::span<Path> contours, std::span<const std::size_t> from, std::size_t c) {
    return contours[from.empty() ? c : from[c]];
}

// The threads a tour may use: `first` until the first stretch is handed on, while the stages
// the stretches go to have nothing to do yet, `then` after.
struct TourThreads {
    std::size_t first = 1, then = 1;
    TourThreads(std::size_t both = 1) : first(both), then(both) {}  // NOLINT: a count is one
    TourThreads(std::size_t first, std::size_t then) : first(first), then(then) {}
};

// Tours each stretch [first[k], first[k + 1]) alone (`TourStretch`), on up to `threads`
// threads (1: all on the calling thread; the tours do not depend on it), each from the start of
// the contour laid out before it (the first from options.start), with the budget of the whole
// shared by their sizes; `take` gets each stretch in the order of the stretches, as soon as it
// and those before it are toured. The stretches' contours are moved out of `contours`.
// `meanwhile`, if any, runs while the first stretches are toured: on a thread beside them when
// they have threads of their own, else on the calling thread. `ready`, if any, gets each
// stretch k on the thread that toured it, as soon as it is toured (before `take` gets it), for
// work that need not wait for the stretches before it. With `from` (PlanStretches's), the
// contour at place c is contours[from[c]], taken from there by the thread that tours it.
// `after`, if any, gets k on the same thread once the stretch is handed on to `take`: for work
// that the stage after `take` takes part by part as it is done.
void TourStretches(std::span<Path> contours, std::span<const std::size_t> parent,
                   std::span<const std::size_t> first, const OrderOptions& options,
                   TourThreads threads, const std::function<void(TouredStretch&&)>& take,
                   const std::function<void()>& meanwhile = {},
                   const std::function<void(std::size_t k, TouredStretch&)>& ready = {},
                   std::span<const std::size_t> from = {},
                   const std::function<void(std::size_t k)>& after = {});

}  // namespace orvalia::cam
