// Boxed values: one string, Boolean or interface in a reference-counted box that answers in every
// type, converting when it can and falling back to a default the caller gives.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <string>

namespace orvik {

class IVariant : public virtual IInterface {
public:
    virtual int64_t AsInt64(int64_t def) = 0;
    virtual double AsFloat(double def) = 0;
    virtual std::string AsString(const std::string& def) = 0;
    // AsString of the UTF-8 form of Default, as UTF-16.
    virtual std::u16string AsWideString(const std::u16string& def) = 0;
    virtual bool AsBoolean(bool def) = 0;
    // The boxed interface; boxes of other kinds give a new empty object, never nil.
    virtual IPtr<IInterface> AsInterface() = 0;
    // 0 empty, 3 string, 4 Boolean, 5 interface.
    virtual int GetKind() = 0;
    // A new box with the same value; nil for empty and interface boxes.
    virtual IPtr<IVariant> Clone() = 0;
};

// The empty box (kind 0): every answer is the default.
class TIVariant : public TInterfacedObject, public virtual IVariant {
public:
    int64_t AsInt64(int64_t def) override { return def; }
    double AsFloat(double def) override { return def; }
    std::string AsString(const std::string& def) override { return def; }
    std::u16string AsWideString(const std::u16string& def) override;
    bool AsBoolean(bool def) override { return def; }
    IPtr<IInterface> AsInterface() override;
    int GetKind() override { return 0; }
    IPtr<IVariant> Clone() override { return nullptr; }
};

class TIStringVariant : public TIVariant {
public:
    explicit TIStringVariant(std::string value) : FValue(std::move(value)) {}
    // The whole string as a decimal (or "$"/"0x" hexadecimal) 64-bit integer after leading blanks.
    int64_t AsInt64(int64_t def) override;
    // The string as a number with "." as the decimal separator; blanks around it are allowed.
    double AsFloat(double def) override;
    std::string AsString(const std::string&) override { return FValue; }
    // "True"/"False" in any case, or a number (not 0 is true).
    bool AsBoolean(bool def) override;
    int GetKind() override { return 3; }
    IPtr<IVariant> Clone() override;

private:
    const std::string FValue;
};

class TIBooleanVariant : public TIVariant {
public:
    explicit TIBooleanVariant(bool value) : FValue(value) {}
    int64_t AsInt64(int64_t) override { return FValue ? 1 : 0; }
    double AsFloat(double) override { return FValue ? 1 : 0; }
    std::string AsString(const std::string&) override { return FValue ? "True" : "False"; }
    bool AsBoolean(bool) override { return FValue; }
    int GetKind() override { return 4; }
    IPtr<IVariant> Clone() override;

private:
    const bool FValue;
};

class TIInterfaceVariant : public TIVariant {
public:
    // A nil Value is replaced by a new empty object.
    explicit TIInterfaceVariant(IPtr<IInterface> value);
    IPtr<IInterface> AsInterface() override { return FValue; }
    int GetKind() override { return 5; }

private:
    const IPtr<IInterface> FValue;
};

IPtr<IVariant> NewStringVariant(const std::string& s);
IPtr<IVariant> NewBooleanVariant(bool b);
IPtr<IVariant> NewInterfaceVariant(const IPtr<IInterface>& i);
// AsString("") and AsBoolean(false) of V; a nil V gives the same defaults.
std::string GetVariantString(const IPtr<IVariant>& v);
bool GetVariantBoolean(const IPtr<IVariant>& v);

}  // namespace orvik
