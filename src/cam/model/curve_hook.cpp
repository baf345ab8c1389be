#include "cam/model/flatten.h"

namespace orvalia::cam {

// Until the curve stage is wired in, no curve is flattened: the caller reports it as skipped.
bool FlattenCurve(const CurveRequest&, Path&) {
    return false;
}

}  // namespace orvalia::cam
