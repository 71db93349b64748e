// Highlighter classes as data: a descriptor per class (its name, its base's descriptor and a
// factory), and the list of highlighter classes the program offers. A class declares itself with
// SYN_DECLARE_CLASS in its body and SYN_DEFINE_CLASS (or SYN_DEFINE_ABSTRACT_CLASS) in its source.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvik {

class TSynCustomHighlighter;

struct TSynHighlighterClass {
    const char* ClassName;
    const TSynHighlighterClass* Parent;  // null for the root class
    // Creates a fully constructed instance (AfterConstruction done); null for abstract classes.
    std::unique_ptr<TSynCustomHighlighter> (*Create)();
    // Creates an instance that uses no shared instance of another class (the multi-language
    // highlighters with private sub-highlighters, for scans off the main thread); null when the
    // class has no such form.
    std::unique_ptr<TSynCustomHighlighter> (*CreateWithOwnInstances)();

    bool InheritsFrom(const TSynHighlighterClass& cls) const;
};

// Constructs T and runs its after-construction step, so virtual set-up reaches the most-derived
// class. Every highlighter is created this way.
template <class T, class... A>
std::unique_ptr<T> CreateHighlighter(A&&... args);

// The classes offered to the user (file-type choice, options). Registration is explicit, from one
// function per highlighter unit; a class registers once. Main thread only.
void RegisterPlaceableHighlighter(const TSynHighlighterClass& cls);
const std::vector<const TSynHighlighterClass*>& GetPlaceableHighlighters();
// By class name (exact); null when not registered.
const TSynHighlighterClass* FindHighlighterClass(const std::string& className);

}  // namespace orvik

#define SYN_DECLARE_CLASS(T)                                                               \
public:                                                                                    \
    static const ::orvik::TSynHighlighterClass& StaticClass();                             \
    const ::orvik::TSynHighlighterClass& ClassType() const override { return StaticClass(); }

#define SYN_DEFINE_CLASS(T, Base)                                                          \
    const ::orvik::TSynHighlighterClass& T::StaticClass() {                                \
        static const ::orvik::TSynHighlighterClass cls{                                    \
            #T, &Base::StaticClass(),                                                      \
            []() -> std::unique_ptr<::orvik::TSynCustomHighlighter> {                      \
                return ::orvik::CreateHighlighter<T>();                                    \
            },                                                                             \
            nullptr};                                                                      \
        return cls;                                                                        \
    }

#define SYN_DEFINE_ABSTRACT_CLASS(T, Base)                                                 \
    const ::orvik::TSynHighlighterClass& T::StaticClass() {                                \
        static const ::orvik::TSynHighlighterClass cls{#T, &Base::StaticClass(), nullptr, nullptr}; \
        return cls;                                                                        \
    }
