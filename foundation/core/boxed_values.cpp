/*
 * Turns text into numbers for the string box and builds the boxes that the factory functions hand
 * out. The base class answers with the caller's default, and a derived box overrides the answers
 * it can give, so one inherited method can serve several kinds by calling a virtual one. The
 * parsers accept a text only when it is a number to its end; otherwise the caller's default comes
 * back.
 */
#include "foundation/core/boxed_values.h"

#include "foundation/text/strings.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace orvik {

namespace {

class TEmptyObject : public TInterfacedObject {};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool ParseInt64(std::string_view s, int64_t& out) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Nothing is left after the blanks, sign and prefix, as with "", "-" or "0x".
    if (i >= s.size()) return false;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    if (base == 16 && !negative) {
        // The 64 bits are kept as they are, so "$FFFFFFFFFFFFFFFF" gives -1.
        out = int64_t(magnitude);  // hexadecimal texts may set the sign bit
        return true;
    }
    // The negative range reaches one further: "-9223372036854775808" has the magnitude 2^63, which
    // passes here, and the unsigned subtraction below yields the smallest int64_t without signed
    // overflow.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    if (magnitude > limit) return false;
    out = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

bool ParseFloat(std::string_view s, double& out) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which isfinite refuses.
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

std::u16string TIVariant::AsWideString(const std::u16string& def) {
    // AsString is virtual, so a string or Boolean box converts its own text here without an
    // override.
    return UTF8ToWide(AsString(WideToUTF8(def)));
}

IPtr<IInterface> TIVariant::AsInterface() {
    return IPtr<IInterface>(new TEmptyObject);
}

int64_t TIStringVariant::AsInt64(int64_t def) {
    int64_t v;
    return ParseInt64(FValue, v) ? v : def;
}

double TIStringVariant::AsFloat(double def) {
    double v;
    return ParseFloat(FValue, v) ? v : def;
}

bool TIStringVariant::AsBoolean(bool def) {
    if (SameText(FValue, "True")) return true;
    if (SameText(FValue, "False")) return false;
    double v;
    // "0.0" gives false, "2" gives true and "yes" gives the default.
    return ParseFloat(FValue, v) ? v != 0 : def;
}

IPtr<IVariant> TIStringVariant::Clone() {
    return NewStringVariant(FValue);
}

IPtr<IVariant> TIBooleanVariant::Clone() {
    return NewBooleanVariant(FValue);
}

// Because null is replaced here and FValue is const, AsInterface can return it unchecked.
TIInterfaceVariant::TIInterfaceVariant(IPtr<IInterface> value)
    : FValue(value ? std::move(value) : IPtr<IInterface>(new TEmptyObject)) {}

IPtr<IVariant> NewStringVariant(const std::string& s) {
    return IPtr<IVariant>(new TIStringVariant(s));
}

IPtr<IVariant> NewBooleanVariant(bool b) {
    return IPtr<IVariant>(new TIBooleanVariant(b));
}

IPtr<IVariant> NewInterfaceVariant(const IPtr<IInterface>& i) {
    return IPtr<IVariant>(new TIInterfaceVariant(i));
}

std::string GetVariantString(const IPtr<IVariant>& v) {
    return v ? v->AsString("") : std::string();
}

bool GetVariantBoolean(const IPtr<IVariant>& v) {
    return v ? v->AsBoolean(false) : false;
}

}  // namespace orvik
