// accessormacros.h - turns one table row into the declaration or definition of its exports.
//
// A row names its getter and setter by one name (revadida_get<name>, revadida_set<name>) and
// says which of them exist: Get, Set or GetSet. The shape of a family is given as two
// parenthesised parameter lists, the parameters before the value and those after it, so
// that one set of macros serves every family (plain, channel, mapping, subindex, motor).
#pragma once

#define REVADIDA_UNPACK(...) __VA_ARGS__

#define REVADIDA_DECLARE_Get(name, T, pre, post) \
    REVADIDA_API int revadida_get##name(REVADIDA_UNPACK pre T* value REVADIDA_UNPACK post);
#define REVADIDA_DECLARE_Set(name, T, pre, post) \
    REVADIDA_API int revadida_set##name(REVADIDA_UNPACK pre T value REVADIDA_UNPACK post);
#define REVADIDA_DECLARE_GetSet(name, T, pre, post) \
    REVADIDA_DECLARE_Get(name, T, pre, post) REVADIDA_DECLARE_Set(name, T, pre, post)

// getCall and setCall are parenthesised expressions over the parameters, value included.
#define REVADIDA_DEFINE_Get(name, T, pre, post, getCall, setCall)                            \
    REVADIDA_API int revadida_get##name(REVADIDA_UNPACK pre T* value REVADIDA_UNPACK post) { \
        return REVADIDA_UNPACK getCall;                                                      \
    }
#define REVADIDA_DEFINE_Set(name, T, pre, post, getCall, setCall)                           \
    REVADIDA_API int revadida_set##name(REVADIDA_UNPACK pre T value REVADIDA_UNPACK post) { \
        return REVADIDA_UNPACK setCall;                                                     \
    }
#define REVADIDA_DEFINE_GetSet(name, T, pre, post, getCall, setCall) \
    REVADIDA_DEFINE_Get(name, T, pre, post, getCall, setCall)        \
        REVADIDA_DEFINE_Set(name, T, pre, post, getCall, setCall)

// Parameters of the families.
#define REVADIDA_LOCAL_NONE ()
#define REVADIDA_LOCAL_BY_CHANNEL (uint16_t channel, )
#define REVADIDA_LOCAL_BY_MAPPING (uint16_t channel, uint8_t entry, )
#define REVADIDA_LOCAL_BY_MOTOR (uint8_t motor, )
#define REVADIDA_REMOTE_NODE (uint8_t devIndex, uint8_t nodeId, )
#define REVADIDA_REMOTE_BY_CHANNEL (uint8_t devIndex, uint8_t nodeId, uint16_t channel, )
#define REVADIDA_REMOTE_BY_MAPPING \
    (uint8_t devIndex, uint8_t nodeId, uint16_t channel, uint8_t entry, )
#define REVADIDA_REMOTE_BY_SUBINDEX (uint8_t devIndex, uint8_t nodeId, uint8_t subIndex, )
#define REVADIDA_REMOTE_TIMEOUT (, uint32_t timeoutMs)
