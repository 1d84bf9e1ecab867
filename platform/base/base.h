// Umbrella of base/: types, CString, containers, CObject, exceptions, last error, run-time helpers,
// heap, text conversion, kernel handles, fault points.
#pragma once

#include "platform/base/afxnew.h"
#include "platform/base/containers.h"
#include "platform/base/crt.h"
#include "platform/base/cstring.h"
#include "platform/base/exceptions.h"
#include "platform/base/fatal.h"
#include "platform/base/fault.h"
#include "platform/base/handles.h"
#include "platform/base/heap.h"
#include "platform/base/lasterror.h"
#include "platform/base/object.h"
#include "platform/base/reset.h"
#include "platform/base/textconv.h"
#include "platform/base/types.h"
