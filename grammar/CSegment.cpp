/*
 * Builds a segment from a flag and its moved-in text.
 */
#include "grammar/CSegment.h"

#include <utility>

namespace Tarv {

CSegment::CSegment(std::int32_t isLiteral, std::string segmentText)
    : literal(isLiteral), text(std::move(segmentText)) {}

}  // namespace Tarv
