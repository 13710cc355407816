#pragma once

// Everything of platform/com in one include.

#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ComTypes.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Interfaces.h"
#include "platform/com/RunningObjectTable.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
