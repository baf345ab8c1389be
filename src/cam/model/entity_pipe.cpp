#include "cam/model/entity_pipe.h"

#include <exception>
#include <functional>
#include <utility>

namespace orvalia::cam {

namespace {

// Entities go over in batches, to take the pool's lock and wake its thread seldom. A batch is
// handed at this many entities or bytes of them, whichever comes first, and the reader is at
// most kAheadBatches batches and kAheadBytes ahead (beyond one batch, whatever its size). The
// ring of batches is about 2 MiB of entities: every entity crosses from one core's cache to the
// other's, and a ring much larger or smaller (a wake for every few hundred) was slower.
constexpr std::size_t kBatchEntities = 1024;
constexpr std::size_t kBatchBytes = 256 << 10;
constexpr std::size_t kAheadBatches = 4;
constexpr std::size_t kAheadBytes = 2 << 20;
// An entity's buffers are kept for the next one read into it up to this many elements (a
// polyline of 64 vertices, a spline of some 60 control points): beyond, one long entity would
// hold its memory in the ring for the rest of the drawing. At most some 30 MiB in all.
constexpr std::size_t kKeptVertices = 64;
constexpr std::size_t kKeptRaw = 256;
constexpr std::size_t kKeptText = 256;

std::size_t Bytes(const Entity& e) {
    return sizeof(Entity) + e.vertices.size() * sizeof(Vertex) +
           e.raw.size() * sizeof(e.raw.front()) + e.text.size();
}

}  // namespace

EntityPipe::EntityPipe(EntitySink& next, bool threaded)
    : next_(next), ring_(kAheadBatches + 1), work_(threaded ? 1 : 0, kAheadBatches) {
    // The ring holds one batch more than may be outstanding: the one being read into.
    for (Batch& batch : ring_) batch.entities.resize(kBatchEntities);
}

Entity& EntityPipe::Blank() {
    Batch& batch = ring_[filling_];
    Entity& e = batch.entities[batch.count];
    if (e.vertices.capacity() > kKeptVertices) e.vertices = {};
    if (e.raw.capacity() > kKeptRaw) e.raw = {};
    if (e.text.capacity() > kKeptText) e.text = {};
    return e;
}

void EntityPipe::OnEntity(Entity& entity, const Drawing& drawing) {
    Batch& batch = ring_[filling_];
    batch.drawing = &drawing;
    batch.bytes += Bytes(entity);
    if (++batch.count == kBatchEntities || batch.bytes >= kBatchBytes) Hand();
}

void EntityPipe::Hand() {
    Batch& batch = ring_[filling_];
    if (batch.count == 0) return;
    while (work_.Pending() && inFlight_ + batch.bytes > kAheadBytes) TakeOne();
    inFlight_ += batch.bytes;
    Submit([this, &batch] {
        for (std::size_t i = 0; i < batch.count && !failed_; ++i) {
            next_.OnEntity(batch.entities[i], *batch.drawing);
        }
        return batch.bytes;
    });
    filling_ = (filling_ + 1) % ring_.size();
    ring_[filling_].count = 0;
    ring_[filling_].bytes = 0;
}

// Jobs run one at a time on the one thread (or inline), so `failed_` needs no lock.
void EntityPipe::Submit(std::function<std::size_t()> job) {
    while (work_.Full()) TakeOne();
    work_.Submit([this, job = std::move(job)] {
        if (failed_) return std::size_t{0};
        try {
            return job();
        } catch (...) {
            failed_ = true;
            throw;
        }
    });
}

void EntityPipe::TakeOne() {
    try {
        inFlight_ -= work_.Take().value_or(0);
    } catch (...) {
        if (!finishing_) {
            thrown_ = true;
            throw;
        }
        if (!held_) held_ = std::current_exception();
    }
}

void EntityPipe::Drain() {
    while (work_.Pending()) TakeOne();
}

void EntityPipe::BeforeChange() {
    if (thrown_) return;
    Hand();
    Submit([this] {
        next_.BeforeChange();
        return std::size_t{0};
    });
    Drain();
}

void EntityPipe::Finish() {
    // Every job is taken back here, whatever fails: nothing of next's runs once the reader has
    // gone on. Next's Finish is called as the reader would call it, after a failure of next's
    // too; a failure of it goes on instead of the one before.
    finishing_ = true;  // from here on TakeOne holds a failure instead of throwing it
    std::exception_ptr finished;
    try {
        if (!thrown_) Hand();
        while (work_.Full()) TakeOne();
        work_.Submit([this, &finished] {
            try {
                next_.Finish();
            } catch (...) {
                finished = std::current_exception();
            }
            return std::size_t{0};
        });
    } catch (...) {  // no memory for one more job: the drawing they read goes with the reader
        Drain();
        throw;
    }
    Drain();
    if (finished) std::rethrow_exception(finished);
    if (held_ && !thrown_) std::rethrow_exception(held_);
}

}  // namespace orvalia::cam
