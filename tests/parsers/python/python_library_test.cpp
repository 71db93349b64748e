/*
 * Checks how pydoc text becomes stub source, how the Python library takes its interpreter and
 * caches stubs for it, and how import names turn into files and completion entries. The
 * interpreter tests replace the program lookup, fire a run-choice change and then read the
 * library's state back. Shell scripts in the test's own bin folder take the place of python where
 * a run has to hang, fail or report another version. Stubs and the list of invalid modules lie in
 * a folder named after the version, so a switch of interpreter also switches the cache.
 */
#include "parsers/python/python_library.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/files/encodings.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"

#include <sys/stat.h>
#include "tests/parsers/python/python_fixture.h"

#include <filesystem>

using namespace orvik;
using namespace orvik::test;

namespace {

// ---- stub conversion ----

std::vector<std::string> Lines(const std::string& text) {
    // A last line without a line end is kept, but a final line end adds no empty entry: "a\n\nb"
    // gives "a", "" and "b", while "a\n" gives just "a".
    std::vector<std::string> r;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            if (start < text.size()) r.push_back(text.substr(start));
            break;
        }
        r.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return r;
}

// Puts a line end after each entry, so an empty list gives "", the result expected for a page that
// holds only its title.
std::string Join(const std::vector<std::string>& lines) {
    std::string r;
    for (const std::string& l : lines) r += l + "\n";
    return r;
}

TEST(PydocStub, Conversion) {
    struct Case {
        const char* Pydoc;
        const char* Stub;
    };
    // A data value containing a space is replaced by None and kept as a remark: y = a b becomes y
    // = None #a b, while x = 5 stays as it is. A name without a value gets None as well. In the
    // class page the members below "Methods inherited from" are left out, so __eq__ is missing
    // from Foo's stub.
    const Case cases[] = {
        {"Help on module empty:\n", ""},
        {"Help on module m:\n\nNAME\n    m - does things\n\nDESCRIPTION\n    First line.\n    \n    Second.\n\n",
         "\"\"\"First line.\n\nSecond.\"\"\"\n"},
        {"Help on module m:\n\nDATA\n    x = 5\n    y = a b\n    z\n",
         "\nx = 5\n\ny = None #a b\n\nz = None\n"},
        {"Help on module m:\n\nFUNCTIONS\n    sqrt(x, /)\n        Return the root.\n",
         "\ndef sqrt(x, /)\n    \"\"\"Return the root.\"\"\"\n"},
        {"Help on module m:\n\nCLASSES\n    builtins.object\n        Foo\n    \n    Foo = class Foo(Base)\n"
         "     |  Foo(a)\n     |  \n     |  A foo.\n     |  \n     |  Methods defined here:\n     |  \n"
         "     |  run(self, n)\n     |      Runs n times.\n     |  \n"
         "     |  ----------------------------------------------------------------------\n"
         "     |  Static methods defined here:\n     |  \n     |  make(x)\n     |      Makes one.\n"
         "     |  \n     |  ----------------------------------------------------------------------\n"
         "     |  Data and other attributes defined here:\n     |  \n     |  size = 3\n"
         "     |  name = 'a b'\n     |  \n"
         "     |  Methods inherited from builtins.object:\n     |  \n     |  __eq__(self, value, /)\n"
         "     |      Return self==value.\n",
         "\nclass Foo(Base):\n    \"\"\"Foo(a)\n\n    A foo.\"\"\"\n\n    def run(self, n):\n"
         "        \"\"\"Runs n times.\"\"\"\n\n    def make(x):\n@Static\n        \"\"\"Makes one.\"\"\"\n\n"
         "    size = 3\n\n    name = None #'a b'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pydoc);
        EXPECT_EQ(Join(PydocToStub(Lines(c.Pydoc))), c.Stub);
    }
}

// ---- the interpreter, its folders and stubs ----

class PythonLibraryTest : public PythonTest {
protected:
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a string. A failed search therefore does not stop the calling test.
    static std::string Python3() {
        std::string path;
        EXPECT_TRUE(FindProgramFile("python3", path)) << "python3 is needed";
        return path;
    }
    // A stand-in interpreter: prints a version line for "-V", and does Pydoc for "-m".
    std::string StandIn(const std::string& name, const std::string& pydoc, const std::string& version = "3.99.1") {
        // The pydoc argument is pasted in as shell code, not as text to print, so a test can make
        // the run sleep, exit or echo.
        return Program(name, "#!/bin/sh\ncase \"$1\" in\n-V) echo \"Python " + version + "\";;\n-m) " + pydoc +
                                 ";;\nesac\n");
    }
    // The lookup is set before the change is fired, so that a refresh caused by the change already
    // finds the new program. The lookup ignores the file kind it is given.
    void Use(const std::string& program) {
        SetDefaultRunProgramLookup([program](uint8_t) { return program; });
        FireRunChoiceChanged(ftPythonFiles, true);
    }
};

TEST_F(PythonLibraryTest, RefreshTakesTheInterpreterAndMarksThePythonModels) {
    IPtr<ILangsFile> cached = Get(Write("a.py", "x = 1\n"));
    // Cleared so that a flag found set further down can only come from the library's refresh.
    cached->SetModified(false);
    TPythonLib* lib = GetPythonLib();
    const std::string python = Python3();
    EXPECT_EQ(lib->PythonExe(), python);
    ASSERT_FALSE(lib->PythonVersion().empty());
    EXPECT_TRUE(std::isdigit((unsigned char)lib->PythonVersion()[0]));
    EXPECT_TRUE(CheckFileExists(lib->PythonLibDir() + "posixpath.py")) << lib->PythonLibDir();
    EXPECT_FALSE(lib->SiteDirs().empty());
    const std::string stubDir = lib->StubDir();
    EXPECT_EQ(stubDir, TPythonLib::CacheRoot() + lib->PythonVersion() + "/");
    // exe.txt names the interpreter that the stub folder belongs to.
    EXPECT_EQ(Trim(LoadTextFile(stubDir + "exe.txt")), python);
    std::string host;
    GetHostInfo()->GetHostValue(5, host);
    EXPECT_EQ(host, stubDir);
    EXPECT_TRUE(cached->GetModified()) << "marked for a full parse";

    // Another interpreter.
    cached->SetModified(false);
    // The version line alone makes this script a Python 2, which is why the builtin module is then
    // expected as __builtin__.
    const std::string other = StandIn("py2", "exit 0", "2.7.18");
    Use(other);
    EXPECT_EQ(lib->PythonExe(), other);
    EXPECT_EQ(lib->PythonVersion(), "2.7.18");
    EXPECT_EQ(lib->BuiltinModuleName(), "__builtin__");
    EXPECT_EQ(lib->StubDir(), TPythonLib::CacheRoot() + "2.7.18/");
    EXPECT_EQ(Trim(LoadTextFile(lib->StubDir() + "exe.txt")), other);
    EXPECT_TRUE(cached->GetModified());

    // None at all: the program chosen before is gone too.
    cached->SetModified(false);
    Use("no-such-python");
    EXPECT_EQ(lib->PythonExe(), other) << "kept while it exists";
    // A lookup that finds nothing does not drop the interpreter in use while its file exists. Once
    // the file is gone, the same lookup empties the program, version and library folder. The stub
    // folder then still has a path, ending in none/, but the host value is empty.
    std::filesystem::remove(other);
    Use("no-such-python");
    EXPECT_TRUE(lib->PythonExe().empty());
    EXPECT_TRUE(lib->PythonVersion().empty());
    EXPECT_TRUE(lib->PythonLibDir().empty());
    EXPECT_EQ(lib->StubDir(), TPythonLib::CacheRoot() + "none/");
    GetHostInfo()->GetHostValue(5, host);
    EXPECT_TRUE(host.empty());
    EXPECT_TRUE(cached->GetModified());
}

TEST_F(PythonLibraryTest, StubsFromTheRealInterpreter) {
    TPythonLib* lib = GetPythonLib();
    std::string file;
    ASSERT_TRUE(lib->GetStubFile("math", file));
    EXPECT_EQ(file, lib->StubDir() + "math.d.py");
    const std::string stub = LoadTextFile(file);
    EXPECT_NE(stub.find("def sqrt("), std::string::npos);
    EXPECT_EQ(stub.find('\r'), std::string::npos) << "LF line ends";
    // Asked again, the cached file is taken as it stands.
    TIsolatedUser::WriteFile(file, stub + "# kept\n");
    // The appended mark survives only if no second pydoc run writes the stub again.
    ASSERT_TRUE(lib->GetStubFile("math", file));
    EXPECT_NE(LoadTextFile(file).find("# kept"), std::string::npos);

    EXPECT_FALSE(lib->GetStubFile("os.path", file));
    EXPECT_FALSE(CheckFileExists(lib->StubDir() + "os.path.d.py"));
    // pydoc's options are no module names.
    EXPECT_FALSE(lib->GetStubFile("-b", file));

    // A folder where the stub would go: not a stub, and not recorded.
    std::filesystem::create_directories(lib->StubDir() + "cmath.d.py");
    // This failure says nothing about the module itself, and recording it would keep cmath from
    // being tried later.
    EXPECT_FALSE(lib->GetStubFile("cmath", file));
    EXPECT_FALSE(lib->IsInvalidModule("cmath"));

    // A module pydoc does not know.
    EXPECT_FALSE(lib->GetStubFile("no_such_module_here", file));
    EXPECT_TRUE(lib->IsInvalidModule("no_such_module_here"));
}

TEST_F(PythonLibraryTest, RunsThatDoNotCompleteRecordNothing) {
    // The limit has to run out while the script still sleeps. A run that ends in time would count
    // as pydoc's answer, and the module could then be recorded as invalid.
    TPythonLib::SetPydocTimeout(1);
    TPythonLib* lib = GetPythonLib();
    Use(StandIn("sleepy", "sleep 30"));
    std::string file;
    EXPECT_FALSE(lib->GetStubFile("slow", file));
    EXPECT_FALSE(lib->IsInvalidModule("slow"));
    // A program that cannot be started.
    const std::string broken = StandIn("broken", "exit 0");
    // The script is chosen while it can still answer -V. Its execute bits are taken away
    // afterwards, so it is the pydoc run that cannot start.
    Use(broken);
    ::chmod(broken.c_str(), 0644);
    EXPECT_FALSE(lib->GetStubFile("mod", file));
    EXPECT_FALSE(lib->IsInvalidModule("mod"));
}

TEST_F(PythonLibraryTest, InvalidModulesAreKeptPerInterpreter) {
    // $3 is the script's third argument, the module name. A page with just this title converts to
    // an empty stub, and such a module is recorded as invalid.
    const std::string standIn = StandIn("titleonly", "echo \"Help on module $3:\"");
    Use(standIn);
    TPythonLib* lib = GetPythonLib();
    std::string file;
    EXPECT_FALSE(lib->GetStubFile("nodoc", file));
    EXPECT_TRUE(lib->IsInvalidModule("nodoc"));
    EXPECT_FALSE(lib->GetStubFile("nodoc", file)) << "not tried again";
    const std::string list = lib->StubDir() + "_invalid_.txt";
    // A long list is cut when it is written.
    {
        std::string names;
        // Writes m1000 to m1599, which is 100 names more than the saved list may hold.
        for (int i = 0; i < 600; ++i) names += "m" + std::to_string(1000 + i) + "\n";
        TIsolatedUser::WriteFile(list, names);
        Use(Python3());
        Use(standIn);  // read back
    }
    EXPECT_TRUE(lib->IsInvalidModule("m1599"));
    // One more invalid name joins the 600 read back, so the list is over its limit of 500 when it
    // is next written.
    EXPECT_FALSE(lib->GetStubFile("nodoc2", file));
    // The lib pointer must not be used after this, hence the new calls of GetPythonLib() below.
    CodeModelShutDown();  // the library is freed and writes its list
    EXPECT_EQ(Lines(LoadTextFile(list)).size(), 500u);
    RegisterPythonLanguage();
    // m1000 stood first in the long list and is still there, so the cut did not take the oldest
    // names of the file.
    EXPECT_TRUE(GetPythonLib()->IsInvalidModule("m1000"));
    EXPECT_EQ(GetPythonLib()->PythonExe(), standIn);
}

// ---- imports ----

TEST_F(PythonLibraryTest, ImportNamesResolveToFiles) {
    const std::string project = Folder + "proj/";
    auto p = std::make_shared<TProjectBase>();
    p->SetRootDir(project);
    SetActiveProject(p);
    const char* files[] = {"proj/pkg/m.py", "proj/pkg/sub/deep.py", "proj/projmod.py", "proj/pack/__init__.py",
                           "proj/libs/applibs/appmod.py", "proj/libs/libmod.py", "proj/pkg/__init__.py",
                           "proj/pkg/sibling.py", "elsewhere/own/b.py", "elsewhere/own/__init__.py"};
    for (const char* f : files) Write(f, "x = 1\n");
    // The garden package name is part of the folder name: kivy.garden.graph.graphmod is looked up
    // as garden.graph/graphmod.py.
    TIsolatedUser::WriteFile(User.Home + "/.kivy/garden/garden.graph/graphmod.py", "x = 1\n");
    struct Case {
        const char* From;  // the importing file
        const char* Name;
        std::string Expected;
    };
    const std::string stdlib = GetPythonLib()->PythonLibDir();
    // One leading dot means the importing file's folder and a second dot its parent, so ..m from
    // proj/pkg/sub/b.py is proj/pkg/m.py. Absolute names are found in the active project's root,
    // libs and libs/applibs even when the importer lies elsewhere. A file can also name its own
    // folder as a package: own.b from elsewhere/own/a.py is the b.py beside it. A package resolves
    // to its __init__.py.
    const Case cases[] = {
        {"proj/pkg/a.py", ".m", Folder + "proj/pkg/m.py"},
        {"proj/pkg/sub/b.py", "..m", Folder + "proj/pkg/m.py"},
        {"proj/pkg/a.py", ".sub.deep", Folder + "proj/pkg/sub/deep.py"},
        {"elsewhere/x.py", "projmod", Folder + "proj/projmod.py"},
        {"elsewhere/x.py", "pack", Folder + "proj/pack/__init__.py"},
        {"elsewhere/x.py", "appmod", Folder + "proj/libs/applibs/appmod.py"},
        {"elsewhere/x.py", "libmod", Folder + "proj/libs/libmod.py"},
        {"elsewhere/x.py", "kivy.garden.graph.graphmod", User.Home + "/.kivy/garden/garden.graph/graphmod.py"},
        {"elsewhere/own/a.py", "own.b", Folder + "elsewhere/own/b.py"},
        {"elsewhere/own/a.py", "own", Folder + "elsewhere/own/__init__.py"},
        {"elsewhere/x.py", "os.path", stdlib + "posixpath.py"},
        {"elsewhere/x.py", "json", stdlib + "json/__init__.py"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.From) + " imports " + c.Name);
        // The importing files are not written to disk; here only their paths matter.
        IPtr<ILangsFile> from = TILangsFile::Create(Folder + c.From);
        IPtr<ILangsFileItems> items = TILangsFileItems::Create(from);
        // The data gets a bare pointer, so items is declared first and outlives it.
        TPythonLibData data(items.get());
        std::string file;
        ASSERT_TRUE(data.ResolveModuleFile(c.Name, file, ExcludeTrailingPathDelimiter(GetFileDir(Folder + c.From))));
        EXPECT_EQ(file, c.Expected);
    }
}

TEST_F(PythonLibraryTest, ImportCompletionListsModulesAndPackages) {
    const std::string project = Folder + "app/";
    auto p = std::make_shared<TProjectBase>();
    p->SetRootDir(project);
    SetActiveProject(p);
    // Each file stands for one rule: a .pxd counts as a module, pkgdir is a package through its
    // __init__.py, notpkg has none and is not offered, and deep comes from libs/applibs. The root
    // has an __init__.py too, and app itself is among the names.
    for (const char* f : {"app/__init__.py", "app/plain.py", "app/ext.pxd", "app/pkgdir/__init__.py",
                          "app/pkgdir/inner.py", "app/notpkg/x.py", "app/libs/applibs/deep.py"})
        Write(f, "x = 1\n");
    IPtr<ILangsFile> file = TILangsFile::Create(project + "main.py");
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
    TPythonLibData data(items.get());
    auto listed = [&](const std::string& typed) {
        // A new request for each call keeps the names of earlier calls out of the list.
        TCodeCompletionRec request;
        data.FillModuleNamesFor(request, typed, project);
        std::vector<std::string> names;
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(request.List().Get(i));
        return names;
    };
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    std::vector<std::string> top = listed("");
    for (const char* n : {"plain", "ext", "pkgdir", "deep", "app", "json"}) EXPECT_TRUE(has(top, n)) << n;
    for (const char* n : {"__init__", "notpkg", "plain.py"}) EXPECT_FALSE(has(top, n)) << n;
    std::vector<std::string> inner = listed("pkgdir.");
    // After a dotted prefix the entry carries the typed prefix behind a \x05 character. The
    // comparison is exact, so the order counts and standard library names such as json must not
    // appear.
    EXPECT_EQ(inner, (std::vector<std::string>{std::string("inner\x05") + "pkgdir.", "app"}));
    // With a prefix that leads to no package, not even app is offered.
    EXPECT_TRUE(listed("nothere.").empty());
}

}  // namespace
