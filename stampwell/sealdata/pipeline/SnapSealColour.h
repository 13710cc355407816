#pragma once

#include "stampwell/sealdata/pipeline/SealColour.h"

namespace stampwell {

// Seals are stored in one of four pure ink colours: the mean colour of the seal's
// pixels becomes pure red, green, blue or black.
SealColour snapSealColour(const SealColour& mean);

}  // namespace stampwell
