// The test seam of the Chromium back-end: its waits, the listener's port, a watcher program, and
// what discovery asked for. The product reads the defaults; tests shorten or replace them.
#pragma once

#include <functional>
#include <string>

namespace orvik {

struct TChromeTestHooks {
    int FirstDiscoveryMs = 60000;
    int DiscoveryMs = 30000;
    int OpenMs = 10000;
    int ReplyMs = 3000;
    // How long a starting debuggee has to announce its port, and a browser to list its page.
    int LearnPortMs = 20000;
    // The pause between two readings of a starting browser's target list.
    int TargetPollMs = 250;
    int ListenerPort = 8081;
    // A wait before the start page is left for the page to debug (the start page then loads first).
    int NavigateDelayMs = 0;
    // The program that watches node's terminal for the end line (empty: the program itself).
    std::string WatcherProgram;
    std::function<void(const std::string& url, int timeoutMs)> OnDiscovery;
};
TChromeTestHooks& ChromeTestHooks();

}  // namespace orvik
