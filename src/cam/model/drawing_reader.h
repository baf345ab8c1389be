#pragma once

#include <cstdint>
#include <memory>

#include "cam/model/drawing.h"
#include "platform/byte_source.h"

namespace orvalia::cam {

// Receives the entities of the ENTITIES section one at a time, in file order, once the
// sections before it (header, layers, blocks) are in `drawing`. While entities stream the
// reader changes nothing of the drawing but its entityCounts, which a sink must not read.
class EntitySink {
  public:
    virtual ~EntitySink() = default;
    // The object the reader reads the next entity into. A sink that keeps entities beyond
    // OnEntity (to work on them on another thread) hands out one of its own each time.
    virtual Entity& Blank() { return spare_; }
    // The entity just read into Blank(). The sink may move from it: the reader resets every
    // field before it reads into the object again.
    virtual void OnEntity(Entity& entity, const Drawing& drawing) = 0;
    // The reader is about to change the drawing (a HEADER, TABLES or BLOCKS section after
    // entities): every entity handed so far must be done with, and no reference into the
    // drawing kept.
    virtual void BeforeChange() {}
    // Called once by the reader: after the last entity, and when the reading fails, before its
    // failure goes on. Hands on whatever is still in hand; throws the first failure of it, which
    // comes before the reading's.
    virtual void Finish() {}

  private:
    Entity spare_;
};

// Reads a DXF drawing: HEADER, TABLES (layers), BLOCKS into the returned Drawing, and the
// ENTITIES streamed into `sink`, so that memory holds the blocks but never the whole drawing.
// Any shape of input ends in the drawing or a Failure naming the line at fault.
Drawing ReadDrawing(std::unique_ptr<ByteSource> source, EntitySink& sink);

}  // namespace orvalia::cam
