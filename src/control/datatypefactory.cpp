/*
 * Keeps one lazily built accessor per type code in a locked map, so every caller of a code shares
 * it.
 */
#include "datatypefactory.h"

#include <map>
#include <memory>
#include <mutex>

#include "type.h"

namespace {

std::unique_ptr<IType> make(int dataType) {
    switch (dataType) {
#define VK_DATA_TYPE_MAKE(code, T, name) \
    case code:                           \
        return std::make_unique<Type<T>>();
        // One case per entry of the type list, e.g. REVADIDA_UINT16 builds Type<uint16_t>.
        VK_DATA_TYPES(VK_DATA_TYPE_MAKE)
#undef VK_DATA_TYPE_MAKE
        default:
            return nullptr;
    }
}

}  // namespace

IType* DataTypeFactory::getType(int dataType) {
    static std::mutex mutex;  // guards types
    static std::map<int, std::shared_ptr<IType>> types;
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = types.find(dataType);
    if (found != types.end()) return found->second.get();
    std::shared_ptr<IType> type = make(dataType);
    // Unknown codes are not cached: each request for one calls make again.
    if (!type) return nullptr;
    types.emplace(dataType, type);
    return type.get();
}
