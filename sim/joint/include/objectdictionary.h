// The joint's object dictionary: every object the joint holds, with its type, access and value.
// Owned by one SimJoint and used only from the thread that drives that joint (no lock here).
// The SDO server and the PDO engine read and write through it; the joint's own logic installs
// one write check (may refuse with an abort code) and one write notice (runs after the store).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace simjoint {

// Value types of the dictionary, listed once: enumerator, CiA 301 type code, size, name.
#define SIMJOINT_VALUE_TYPES(X)    \
    X(Int8, 0x0002, 1, "int8")     \
    X(Int16, 0x0003, 2, "int16")   \
    X(Int32, 0x0004, 4, "int32")   \
    X(UInt8, 0x0005, 1, "uint8")   \
    X(UInt16, 0x0006, 2, "uint16") \
    X(UInt32, 0x0007, 4, "uint32") \
    X(Real32, 0x0008, 4, "real32") \
    X(String, 0x0009, 0, "visible string")

enum class ValueType : uint8_t {
#define SIMJOINT_ENUM(name, code, size, text) name,
    SIMJOINT_VALUE_TYPES(SIMJOINT_ENUM)
#undef SIMJOINT_ENUM
        Count
};

struct ValueTypeInfo {
    ValueType type;
    uint16_t code;
    uint8_t size;  // bytes; 0 for strings (their length is the text's)
    const char* name;
};

const ValueTypeInfo& valueTypeInfo(ValueType type);
bool isSignedType(ValueType type);

enum class Access : uint8_t { ReadOnly, WriteOnly, ReadWrite };

// Where a write comes from: the SDO server and RPDOs obey the access rights and the write check;
// the joint's own updates (motor model, state machine) do not.
enum class WriteOrigin : uint8_t { Sdo, Pdo, Internal };

// CiA 301 abort codes the joint uses.
namespace abort_code {
constexpr uint32_t kToggle = 0x05030000;
constexpr uint32_t kTimeout = 0x05040000;
constexpr uint32_t kUnknownCommand = 0x05040001;
constexpr uint32_t kWriteOnly = 0x06010001;
constexpr uint32_t kReadOnly = 0x06010002;
constexpr uint32_t kNoObject = 0x06020000;
constexpr uint32_t kNotMappable = 0x06040041;
constexpr uint32_t kMappingTooLong = 0x06040042;
constexpr uint32_t kLength = 0x06070010;
constexpr uint32_t kNoSubindex = 0x06090011;
constexpr uint32_t kValueRange = 0x06090030;
constexpr uint32_t kGeneral = 0x08000000;
constexpr uint32_t kCannotStore = 0x08000020;
constexpr uint32_t kDeviceState = 0x08000022;
constexpr uint32_t kNoData = 0x08000024;
}  // namespace abort_code

struct ObjectEntry {
    uint16_t index = 0;
    uint8_t subIndex = 0;
    ValueType type = ValueType::UInt8;
    Access access = Access::ReadOnly;
    bool persistent = false;       // saved by "save", reloaded at power-on
    std::vector<uint8_t> value;    // little-endian bytes; a string's text
    std::vector<uint8_t> stored;   // what "save" kept (power-on value)
    std::vector<uint8_t> factory;  // the preset's value ("load" brings it back)
};

class ObjectDictionary {
public:
    using WriteCheck = std::function<uint32_t(const ObjectEntry&, const std::vector<uint8_t>&)>;
    using WriteNotice = std::function<void(const ObjectEntry&)>;
    // 0, or the abort code with which a read of an existing, readable entry is refused.
    using ReadCheck = std::function<uint32_t(const ObjectEntry&)>;

    // Adds an entry (replacing one with the same key); the value becomes the stored and factory
    // value too. Numbers are truncated to the type's width; real32 takes the float.
    void add(uint16_t index, uint8_t subIndex, ValueType type, Access access, double value);
    void addString(uint16_t index, uint8_t subIndex, const std::string& text);

    void setWriteCheck(WriteCheck check) { check_ = std::move(check); }
    void setWriteNotice(WriteNotice notice) { notice_ = std::move(notice); }
    void setReadCheck(ReadCheck check) { readCheck_ = std::move(check); }

    const ObjectEntry* find(uint16_t index, uint8_t subIndex) const;
    bool hasIndex(uint16_t index) const;
    // Whether index holds a single value: sub-index 0 and no other.
    bool isSingleValue(uint16_t index) const;
    // 0, or the abort code saying why (index, subindex) cannot be accessed at all.
    uint32_t locate(uint16_t index, uint8_t subIndex) const;

    // Reads the value's bytes for an SDO upload or a TPDO (access checked).
    uint32_t read(uint16_t index, uint8_t subIndex, std::vector<uint8_t>& bytes) const;
    // Writes bytes; the length must match a number's size exactly. Returns 0 or an abort code.
    uint32_t write(uint16_t index, uint8_t subIndex, const std::vector<uint8_t>& bytes,
                   WriteOrigin origin);

    // Typed access for the joint's own logic (no checks, no notices; missing entries read 0).
    int64_t getInt(uint16_t index, uint8_t subIndex) const;
    uint64_t getUInt(uint16_t index, uint8_t subIndex) const;
    float getReal(uint16_t index, uint8_t subIndex) const;
    std::string getString(uint16_t index, uint8_t subIndex) const;
    void setInt(uint16_t index, uint8_t subIndex, int64_t value);
    void setReal(uint16_t index, uint8_t subIndex, float value);
    void setString(uint16_t index, uint8_t subIndex, const std::string& text);
    // Changes the value and makes it the stored and factory value (presets and options).
    bool setDefault(uint16_t index, uint8_t subIndex, double value);
    bool setDefaultString(uint16_t index, uint8_t subIndex, const std::string& text);

    // Marks every subindex of an object as kept (or not) by "save".
    void setPersistent(uint16_t index, bool persistent);

    // Store and restore of every persistent entry.
    void saveAll();                           // stored := value
    void restoreFactory();                    // stored := factory
    void loadStored(bool communicationOnly);  // value := stored

    const std::map<uint32_t, ObjectEntry>& entries() const { return entries_; }

private:
    static uint32_t key(uint16_t index, uint8_t subIndex) {
        return (uint32_t(index) << 8) | subIndex;
    }
    ObjectEntry* findMutable(uint16_t index, uint8_t subIndex);

    std::map<uint32_t, ObjectEntry> entries_;
    WriteCheck check_;
    WriteNotice notice_;
    ReadCheck readCheck_;
};

// Encodes a number into the little-endian bytes of a type (real32: the float's bits).
std::vector<uint8_t> encodeValue(ValueType type, double value);
// Decodes little-endian bytes of a numeric type, sign-extended for signed types.
int64_t decodeInt(ValueType type, const std::vector<uint8_t>& bytes);

}  // namespace simjoint
