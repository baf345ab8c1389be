#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

#include "cam/model/drawing.h"
#include "cam/model/drawing_reader.h"
#include "platform/ordered_work.h"

namespace orvalia::cam {

// Hands the reader's entities to `next` on a thread of its own, in file order and a bounded
// number of them (and of their bytes) behind the reading, so that reading a drawing and
// flattening it take about the longer of the two instead of their sum. Every call of next's
// (OnEntity, BeforeChange, Finish) runs on that one thread, one after another: `next` and what it
// feeds see the same calls in the same order as without the pipe, only elsewhere. The first
// failure of next's goes on at the reader's next call, or at its Finish before a failure of the
// reading's own. Where no thread can be had, `next` is called as the entities come.
class EntityPipe final : public EntitySink {
  public:
    explicit EntityPipe(EntitySink& next, bool threaded = true);
    EntityPipe(const EntityPipe&) = delete;
    EntityPipe& operator=(const EntityPipe&) = delete;

    Entity& Blank() override;
    void OnEntity(Entity& entity, const Drawing& drawing) override;
    void BeforeChange() override;
    void Finish() override;

  private:
    struct Batch {
        std::vector<Entity> entities;  // read in place, their buffers kept from batch to batch
        std::size_t count = 0;
        std::size_t bytes = 0;
        const Drawing* drawing = nullptr;
    };

    void Hand();
    void Submit(std::function<std::size_t()> job);
    // Takes the oldest job's result back; its failure goes on, or once finishing is held.
    void TakeOne();
    void Drain();

    EntitySink& next_;
    std::vector<Batch> ring_;
    std::size_t filling_ = 0;   // the batch the reader reads into
    std::size_t inFlight_ = 0;  // bytes of the batches handed and not yet taken back
    bool thrown_ = false;       // a failure of next's has gone on to the reader
    bool finishing_ = false;
    std::exception_ptr held_;        // the first failure of next's met while finishing
    bool failed_ = false;            // the thread's: next failed, its later calls are not made
    OrderedWork<std::size_t> work_;  // last: its thread goes first
};

}  // namespace orvalia::cam
