// A menu host that records the plug-ins' menus without a window: items in order with caption,
// tag, hint, state and the dynamic flag; a click runs the item's handler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "projects/plugins/plugin_menu.h"

namespace orvik {

// Stands in for the real menus by keeping them as a tree of plain objects that tests can inspect
// and click. The host owns the root menus and one fixed Init menu, and each item owns its
// children. Callers get raw pointers, which stay valid while siblings are added, because the lists
// hold pointers to the items, but end when the item or a parent is removed. Plug-in code works
// through the interfaces, while tests use the lookup methods and the public fields.
class TRecordedMenuItem : public IPluginMenuItem {
public:
    TRecordedMenuItem(std::string caption, int tag, std::string hint, bool dynamic)
        : FCaption(std::move(caption)), FTag(tag), FHint(std::move(hint)), FDynamic(dynamic) {}
    IPluginMenuItem* AddItem(const std::string& caption, int tag, const std::string& hint, int index, bool dynamic,
                             std::function<void(IPluginMenuItem*)> onClick) override {
        auto item = std::make_unique<TRecordedMenuItem>(caption, tag, hint, dynamic);
        item->OnClick = std::move(onClick);
        // An index outside the list means append: with three children, -1 and 9 both become 3,
        // while 1 puts the item before the old second one.
        if (index < 0 || index > int(Children.size())) index = int(Children.size());
        // Taken before the move, which leaves item empty.
        TRecordedMenuItem* raw = item.get();
        Children.insert(Children.begin() + index, std::move(item));
        return raw;
    }
    int Count() override { return int(Children.size()); }
    // The index is not checked and must lie between 0 and Count() - 1.
    IPluginMenuItem* Item(int index) override { return Children[size_t(index)].get(); }
    // Only direct children are tested, but a removed item takes its whole submenu with it, dynamic
    // or not.
    void RemoveDynamic() override {
        std::erase_if(Children, [](const auto& c) { return c->FDynamic; });
    }
    // All direct children with the tag go, whether or not they are dynamic.
    void RemoveTagged(int tag) override {
        std::erase_if(Children, [tag](const auto& c) { return c->FTag == tag; });
    }
    std::string Caption() override { return FCaption; }
    void SetCaption(const std::string& caption) override { FCaption = caption; }
    bool Visible() override { return FVisible; }
    void SetVisible(bool value) override { FVisible = value; }
    bool Enabled() override { return FEnabled; }
    void SetEnabled(bool value) override { FEnabled = value; }
    int Tag() override { return FTag; }
    std::string Hint() override { return FHint; }
    bool Dynamic() override { return FDynamic; }

    void Click() {
        // The handler gets the clicked item itself. Visible and Enabled are not consulted, so a
        // test can click a disabled item; without a handler nothing happens.
        if (OnClick) OnClick(this);
    }
    // The children's captions (hidden ones in brackets).
    std::vector<std::string> Captions() const {
        std::vector<std::string> r;
        for (const auto& c : Children) r.push_back(c->FVisible ? c->FCaption : "[" + c->FCaption + "]");
        return r;
    }
    // Searches direct children by their plain caption, so a hidden item shown as "[Stop]" by
    // Captions is found as "Stop". The first match wins, and null means none.
    TRecordedMenuItem* ByCaption(const std::string& caption) {
        for (const auto& c : Children)
            if (c->FCaption == caption) return c.get();
        return nullptr;
    }
    // The first direct child with the tag is returned, although several may share it.
    TRecordedMenuItem* ByTag(int tag) {
        for (const auto& c : Children)
            if (c->FTag == tag) return c.get();
        return nullptr;
    }

    std::vector<std::unique_ptr<TRecordedMenuItem>> Children;
    std::function<void(IPluginMenuItem*)> OnClick;
    std::string FCaption;
    int FTag;
    std::string FHint;
    bool FDynamic;
    bool FVisible = true;
    bool FEnabled = true;
};

class TRecordingMenuHost : public IPluginMenuHost {
public:
    TRecordingMenuHost() : Init("Init", 0, "", false) {}
    // Each call adds a new root, even for a caption already in use.
    IPluginMenuItem* CreateRootMenu(const std::string& caption) override {
        Roots.push_back(std::make_unique<TRecordedMenuItem>(caption, 0, "", false));
        return Roots.back().get();
    }
    void FreeRootMenu(IPluginMenuItem* item) override {
        // Roots are matched by address, so a pointer that is not in the list, such as the Init
        // menu's, removes nothing.
        std::erase_if(Roots, [item](const auto& r) { return r.get() == item; });
    }
    IPluginMenuItem* InitMenu() override { return &Init; }

    // Null for a missing root lets a test check that a menu was freed.
    TRecordedMenuItem* Root(size_t i = 0) { return i < Roots.size() ? Roots[i].get() : nullptr; }

    std::vector<std::unique_ptr<TRecordedMenuItem>> Roots;
    TRecordedMenuItem Init;
};

}  // namespace orvik
