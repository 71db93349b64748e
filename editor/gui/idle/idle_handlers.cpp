#include "editor/gui/idle/idle_handlers.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/core/assertions.h"
#include "foundation/threads/waits.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

struct TIdleEntry {
    int Id;
    TIdleHandler Handler;
};

struct TIdleList {
    std::vector<TIdleEntry> Entries;
    int NextId = 1;
    bool Hooked = false;
    bool Running = false;
};

TIdleList& List() {
    static TIdleList list;
    return list;
}

// Runs the list whenever the main thread's event loop is about to wait for new events.
void HookEventLoop() {
    TIdleList& list = List();
    if (list.Hooked || !QCoreApplication::instance()) return;
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    if (!dispatcher) return;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, QCoreApplication::instance(), [] {
        // The glib dispatcher announces the wait before it sends the posted events: they are sent
        // first, as the plain Unix dispatcher does, so a window that waits for its repaint (a key
        // just typed) is painted before the idle work. All of them: sending one type only would
        // mark the loop as busy while others stay queued, and it would never sleep.
        QCoreApplication::sendPostedEvents();
        RunIdleHandlers();
    });
    list.Hooked = true;
}

}  // namespace

int AddIdleHandler(TIdleHandler handler, bool first) {
    TIdleList& list = List();
    HookEventLoop();
    const int id = list.NextId++;
    TIdleEntry entry{id, std::move(handler)};
    if (first) list.Entries.insert(list.Entries.begin(), std::move(entry));
    else list.Entries.push_back(std::move(entry));
    return id;
}

void RemoveIdleHandler(int id) {
    auto& entries = List().Entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [id](const TIdleEntry& e) { return e.Id == id; }),
                  entries.end());
}

bool HasIdleHandler(int id) {
    const auto& entries = List().Entries;
    return std::any_of(entries.begin(), entries.end(), [id](const TIdleEntry& e) { return e.Id == id; });
}

int IdleHandlerCount() { return int(List().Entries.size()); }

bool InIdlePass() { return List().Running; }

void RunIdleHandlers() {
    ORVIK_ASSERT(IsMainThread());
    TIdleList& list = List();
    if (list.Running) return;  // a handler that spins the event loop does not start a second pass
    list.Running = true;
    TScopeGuard done([&list] { list.Running = false; });
    std::vector<int> ids;
    ids.reserve(list.Entries.size());
    for (const TIdleEntry& e : list.Entries) ids.push_back(e.Id);
    for (int id : ids) {
        auto it = std::find_if(list.Entries.begin(), list.Entries.end(), [id](const TIdleEntry& e) { return e.Id == id; });
        if (it == list.Entries.end()) continue;  // removed by an earlier handler of this pass
        TIdleHandler handler = it->Handler;      // the entry may go while it runs
        handler();
    }
}

}  // namespace orvik
