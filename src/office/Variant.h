#ifndef PELMATIC_OFFICE_VARIANT_H
#define PELMATIC_OFFICE_VARIANT_H

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace pelmatic::office {

class Dispatch;

/// Variant types with their OLE Automation numbers.
enum class VarType : std::uint16_t {
    Empty = 0,   // VT_EMPTY
    I4 = 3,      // VT_I4
    R4 = 4,      // VT_R4
    R8 = 5,      // VT_R8
    Date = 7,    // VT_DATE (days since 1899-12-30 as a double)
    BStr = 8,    // VT_BSTR (held as UTF-8)
    Dispatch = 9,// VT_DISPATCH
    Error = 10,  // VT_ERROR (an SCODE)
    Bool = 11,   // VT_BOOL (0 or 1 as the jobs send it; any non-zero is true)
    UI4 = 19,    // VT_UI4
    ByRef = 0x4000, // VT_BYREF: the value is another Variant owned by the caller
};

/// DISP_E_PARAMNOTFOUND: the SCODE of an omitted optional argument.
inline constexpr std::int32_t DispParamNotFound = static_cast<std::int32_t>(0x80020004u);

/// One automation value.
class Variant {
public:
    Variant() = default;

    static Variant Missing() { return Variant(VarType::Error, std::int32_t{DispParamNotFound}); }
    static Variant Bool(bool v) { return Variant(VarType::Bool, std::int32_t{v ? 1 : 0}); }
    static Variant I4(std::int32_t v) { return Variant(VarType::I4, v); }
    static Variant UI4(std::uint32_t v) { return Variant(VarType::UI4, v); }
    static Variant R4(float v) { return Variant(VarType::R4, v); }
    static Variant R8(double v) { return Variant(VarType::R8, v); }
    static Variant Date(double oleDate) { return Variant(VarType::Date, oleDate); }
    static Variant Error(std::int32_t scode) { return Variant(VarType::Error, scode); }
    static Variant String(std::string v) { return Variant(VarType::BStr, std::move(v)); }
    static Variant Object(std::shared_ptr<office::Dispatch> v) { return Variant(VarType::Dispatch, std::move(v)); }
    /// A by-reference argument: `target` must outlive the call.
    static Variant Ref(Variant& target) { return Variant(VarType::ByRef, &target); }

    VarType type() const { return m_type; }
    bool isMissing() const { return m_type == VarType::Error && asI4() == DispParamNotFound; }

    /// Returns the variant a by-reference argument points at, or this one.
    const Variant& deref() const { return m_type == VarType::ByRef ? *std::get<Variant*>(m_value) : *this; }
    Variant& deref() { return m_type == VarType::ByRef ? *std::get<Variant*>(m_value) : *this; }

    // Raw accessors; each expects the matching type (checked by std::get).
    std::int32_t asI4() const { return std::get<std::int32_t>(m_value); }   // I4, Bool, Error
    std::uint32_t asUI4() const { return std::get<std::uint32_t>(m_value); }
    float asR4() const { return std::get<float>(m_value); }
    double asR8() const { return std::get<double>(m_value); }                // R8, Date
    bool asBool() const { return std::get<std::int32_t>(m_value) != 0; }
    const std::string& asString() const { return std::get<std::string>(m_value); }
    const std::shared_ptr<office::Dispatch>& asObject() const
    {
        return std::get<std::shared_ptr<office::Dispatch>>(m_value);
    }

    /// Returns the object of a VT_DISPATCH variant (by value or reference), or null.
    std::shared_ptr<office::Dispatch> objectOrNull() const
    {
        const Variant& v = deref();
        return v.m_type == VarType::Dispatch ? v.asObject() : nullptr;
    }

    /// Returns the integer value of I4, UI4, Bool (0/1) or an integral R8, by value or reference.
    /// Throws std::bad_variant_access for other types.
    std::int64_t toInteger() const;
    /// Returns a number for I4, UI4, R4, R8, Bool, by value or reference; throws otherwise.
    double toDouble() const;

    friend bool operator==(const Variant& a, const Variant& b)
    {
        return a.m_type == b.m_type && a.m_value == b.m_value;
    }

private:
    using Storage = std::variant<std::monostate, std::int32_t, std::uint32_t, float, double, std::string,
                                 std::shared_ptr<office::Dispatch>, Variant*>;
    template <typename T>
    Variant(VarType type, T value) : m_type(type), m_value(std::move(value))
    {
    }

    VarType m_type = VarType::Empty;
    Storage m_value;
};

inline std::int64_t Variant::toInteger() const
{
    const Variant& v = deref();
    switch (v.m_type) {
    case VarType::I4:
    case VarType::Bool:
        return v.asI4();
    case VarType::UI4:
        return v.asUI4();
    case VarType::R8:
        return static_cast<std::int64_t>(v.asR8());
    default:
        throw std::bad_variant_access();
    }
}

inline double Variant::toDouble() const
{
    const Variant& v = deref();
    switch (v.m_type) {
    case VarType::I4:
    case VarType::Bool:
        return v.asI4();
    case VarType::UI4:
        return v.asUI4();
    case VarType::R4:
        return v.asR4();
    case VarType::R8:
        return v.asR8();
    default:
        throw std::bad_variant_access();
    }
}

} // namespace pelmatic::office

#endif
