// HTML and CSS completion requests on large texts: a generated 1 MB page with the caret in an
// attribute name and in an attribute value near its end, and a 1 MB style sheet with the caret in
// a property value. Per request: (a) the table part (tag to its attribute list, property to its
// value list) beside the same answer from a std::unordered_map filled from the same tables in the
// same run (target at most 5 times); (b) the whole request beside a plain byte loop counting "<"
// over the same bytes up to the caret (target at most 30 times).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/markup/dm_html.h"
#include "platform/dbf/dbf_table.h"

using namespace orvik;

namespace {

struct TRequest {
    const char* Name;
    std::string Text;
    size_t Caret;
    bool Css;
};

std::string Page(size_t target, const std::string& tail) {
    std::string s = "<!DOCTYPE html>\n<html><body>\n";
    int i = 0;
    while (s.size() < target) {
        s += "<div class=\"row r" + std::to_string(i % 7) + "\" id=\"d" + std::to_string(i) +
             "\"><a href=\"page" + std::to_string(i) + ".html\" title=\"link\">Item " + std::to_string(i) +
             "</a> <span>text</span></div>\n";
        ++i;
    }
    return s + tail;
}

std::string Sheet(size_t target, const std::string& tail) {
    std::string s;
    int i = 0;
    while (s.size() < target) {
        s += ".c" + std::to_string(i) + " { color: red; margin: 0 auto; display: block; }\n";
        ++i;
    }
    return s + tail;
}

std::vector<TRequest>& Requests() {
    static std::vector<TRequest> r = [] {
        std::vector<TRequest> v;
        std::string t = Page(1 << 20, "<input typ");
        v.push_back({"html attribute name", t, t.size(), false});
        t = Page(1 << 20, "<input type=\"ch");
        v.push_back({"html attribute value", t, t.size(), false});
        t = Sheet(1 << 20, "p { display: bl");
        v.push_back({"css property value", t, t.size(), true});
        return v;
    }();
    return r;
}

double Seconds(const std::function<void()>& f, int rounds) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

void Report() {
    TdmHtml& dm = dmHtml();
    // The map filled from the same tables: tag -> attribute names, property -> value lines.
    std::unordered_map<std::string, std::vector<std::string>> map;
    std::string name;
    for (bool ok = dm.cdsTags().First(); ok; ok = dm.cdsTags().Next()) {
        dm.cdsTags().GetString("Name", name);
        const int32_t rec = dm.cdsTags().RecNo();
        dm.FilterParamsOfTag();
        auto& list = map[name];
        std::string p;
        for (bool a = dm.FirstParam(); a; a = dm.NextParam()) list.push_back((dm.cdsParams().GetString("Name", p), p));
        dm.cdsTags().GoTo(rec);
    }
    for (bool ok = dm.cdsProp().First(); ok; ok = dm.cdsProp().Next()) {
        dm.cdsProp().GetString("Name", name);
        std::string memo;
        dm.cdsProp().GetString("Values", memo);
        TStringListUTF8 l;
        l.SetTextStr(memo);
        map[name] = l.ToArray();
    }
    for (const TRequest& r : Requests()) {
        const std::string key = r.Css ? "display" : "input";
        size_t sink = 0;
        const double mapTime = Seconds([&] { sink += map.at(key).size(); }, 20000);
        const auto table = [&] {
            if (r.Css) {
                // What the value list of a request reads: the property's values.
                sink += dm.CssPropertyValues(key, false, false).Values.size();
            } else {
                // What the attribute list of a request reads: the tag, then its items.
                dm.LocateTag(key);
                sink += dm.CurrentTagAttributeItems().size();
            }
        };
        // The lists are made on first use, as the map is filled before it is timed.
        table();
        const double tableTime = Seconds(table, 20000);
        TStringListUTF8 list;
        std::string v, e, s;
        THtmlCompletionDoc doc;
        doc.FileName = "/bench/page.html";
        const double whole = Seconds(
            [&] {
                if (r.Css)
                    dm.FillCssCompletionText(r.Text, r.Caret, v, e, s, list);
                else
                    dm.FillHtmlCompletionText(r.Text, r.Caret, doc, list, v, e, s);
            },
            20);
        const double loop = Seconds(
            [&] {
                size_t n = 0;
                for (size_t i = 0; i < r.Caret; ++i) n += r.Text[i] == '<';
                benchmark::DoNotOptimize(n);
            },
            20);
        benchmark::DoNotOptimize(sink);
        std::printf("%s: table %.2f us, map %.3f us, ratio %.1f (target <= 5); request %.3f ms, byte loop %.3f ms, "
                    "ratio %.1f (target <= 30); %d entries\n",
                    r.Name, tableTime * 1e6, mapTime * 1e6, tableTime / mapTime, whole * 1e3, loop * 1e3,
                    whole / loop, list.Count());
    }
}

void BM_HtmlAttributeName(benchmark::State& state) {
    TStringListUTF8 list;
    std::string v, e, s;
    THtmlCompletionDoc doc;
    const TRequest& r = Requests()[0];
    for (auto _ : state) dmHtml().FillHtmlCompletionText(r.Text, r.Caret, doc, list, v, e, s);
}

void BM_CssValue(benchmark::State& state) {
    TStringListUTF8 list;
    std::string v, e, s;
    const TRequest& r = Requests()[2];
    for (auto _ : state) dmHtml().FillCssCompletionText(r.Text, r.Caret, v, e, s, list);
}

}  // namespace

BENCHMARK(BM_HtmlAttributeName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CssValue)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The generated tables of the build tree: <build>/data, seen as the program's "data".
    const std::string exe = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    const std::string folder = std::filesystem::temp_directory_path().string() + "/orvik-bench-" +
                               std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink(exe + "/data", folder + "/data");
    SetProgramFolder(folder + "/");
    Report();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeDmHtml();
    std::filesystem::remove_all(folder);
    return 0;
}
