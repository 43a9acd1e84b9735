// Log statements of vk_candrv under the logger "candrv"; any thread.
#pragma once

#include "tarvo_log.h"

#define CANDRV_LOG(level) LOG_Helper("candrv", tarvo::LogLevel::level, __FILE__, __LINE__).getSS()
