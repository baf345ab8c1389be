#pragma once

#include <cstdint>
#include <memory>

#include "cam/model/drawing.h"
#include "platform/byte_source.h"

namespace orvalia::cam {

// Receives the entities of the ENTITIES section one at a time, in file order, once the
// sections before it (header, layers, blocks) are in `drawing`.
class EntitySink {
  public:
    virtual ~EntitySink() = default;
    virtual void OnEntity(const Entity& entity, const Drawing& drawing) = 0;
};

// Reads a DXF drawing: HEADER, TABLES (layers), BLOCKS into the returned Drawing, and the
// ENTITIES streamed into `sink`, so that memory holds the blocks but never the whole drawing.
// Any shape of input ends in the drawing or a Failure naming the line at fault.
Drawing ReadDrawing(std::unique_ptr<ByteSource> source, EntitySink& sink);

}  // namespace orvalia::cam
