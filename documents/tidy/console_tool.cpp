#include "documents/tidy/console_tool.h"

#include "foundation/files/files.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "foundation/tools/tool_config_files.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace orvik {

namespace {

TConsoleToolFactory& Factory() {
    static TConsoleToolFactory factory;
    return factory;
}

// One pass, so a path that holds a placeholder's text is not replaced again.
std::string ReplacePlaceholders(const std::string& s, const std::string& config, const std::string& output,
                                const std::string& src) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, 8, "%config%") == 0) {
            out += config;
            i += 8;
        } else if (s.compare(i, 8, "%output%") == 0) {
            out += output;
            i += 8;
        } else if (s.compare(i, 5, "%src%") == 0) {
            out += src;
            i += 5;
        } else {
            out += s[i++];
        }
    }
    return out;
}

bool ReadWholeFile(const std::string& name, std::string& text) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

// One run: the program, its arguments, the files to delete afterwards.
class TConsoleRunThread : public TThread {
public:
    std::string Program;
    std::vector<std::string> Args;
    std::string OutputFile;
    std::vector<std::string> TempFiles;
    int TimeoutMs = 60000;
    TConsoleToolCallback Callback;
    void* Data = nullptr;

protected:
    void Execute() override {
        int code = -1;
        std::string output;
        TSpawnOptions options;
        options.Program = Program;
        options.Args = Args;
        options.NewGroup = true;
        TProcessHandle process = SpawnProcess(options);
        if (process) {
            if (!process->Wait(TimeoutMs)) {
                IPtr<TJob> job(new TJob(process->Pid(), process));
                job->Terminate(-2);
                process->Wait(5000);
            }
            code = process->ExitCode();
            if (!ReadWholeFile(OutputFile, output)) code = -1;
        }
        for (const std::string& f : TempFiles) ::remove(f.c_str());
        TConsoleToolCallback callback = std::move(Callback);
        void* data = Data;
        // Not queued for this thread: it frees itself, which would take its queued calls back.
        if (callback) TThread::Queue(nullptr, [callback, code, output, data] { callback(code, output, data); });
    }
};

class TConsoleTool : public IConsoleTool {
public:
    TConsoleTool(const std::string& program, int timeoutMs, TCustomConfigFile* config)
        : FProgram(program), FTimeoutMs(timeoutMs), FConfig(config) {}

    void SetPattern(const std::string& program) override { FProgram = program; }
    std::string Pattern() const override { return FProgram; }

    bool Run(const std::string& fileName, const std::string& argPattern, const std::string& text,
             const std::string& srcExt, TConsoleToolCallback callback, void* data) override {
        std::string src, output;
        if (!CreateTempFile(src, nullptr, srcExt.empty() ? std::string_view(".tmp") : std::string_view(srcExt)))
            return false;
        {
            std::ofstream out(src, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out) {
                ::remove(src.c_str());
                return false;
            }
        }
        if (!CreateTempFile(output, nullptr, ".tmp")) {
            ::remove(src.c_str());
            return false;
        }
        // The program writes the output file itself: one it does not write counts as a failure.
        ::remove(output.c_str());
        const std::string config = FConfig ? FConfig->GetConfigFileFor(fileName) : std::string();
        auto* thread = new TConsoleRunThread;
        thread->Program = FProgram;
        thread->Args = ExpandToolArguments(argPattern, config, output, src);
        thread->OutputFile = output;
        thread->TempFiles = {src, output};
        thread->TimeoutMs = FTimeoutMs;
        thread->Callback = std::move(callback);
        thread->Data = data;
        thread->SetFreeOnTerminate(true);
        try {
            thread->Start();
        } catch (...) {
            delete thread;
            ::remove(src.c_str());
            return false;
        }
        return true;
    }

private:
    std::string FProgram;
    int FTimeoutMs;
    TCustomConfigFile* FConfig;
};

}  // namespace

std::vector<std::string> ExpandToolArguments(const std::string& argPattern, const std::string& config,
                                             const std::string& output, const std::string& src) {
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start <= argPattern.size()) {
        const std::size_t comma = argPattern.find(',', start);
        std::string item = argPattern.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
            args.push_back(ReplacePlaceholders(item, config, output, src));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return args;
}

void SetConsoleToolFactory(TConsoleToolFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<IConsoleTool> CreateConsoleTool(const std::string& program, int timeoutMs, TCustomConfigFile* config) {
    if (Factory()) return Factory()(program, timeoutMs, config);
    return std::make_unique<TConsoleTool>(program, timeoutMs, config);
}

}  // namespace orvik
