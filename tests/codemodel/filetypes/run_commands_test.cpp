/*
 * Checks the functions that search, filter, extend and prune a list of run commands. Most tests
 * start from the four commands of SampleCommands, split between two owners, and look commands up
 * by file type, owner, id, debugger name or executable. The last two tests add default commands,
 * which go both into the list and, where there is one, into an XML document, and take their ids
 * from a counter the caller holds.
 */
#include "codemodel/filetypes/run_commands.h"

#include "file_types_fixture.h"

using namespace orvik;

namespace {

// Stand-ins for two debugger back-ends: only their addresses are compared.
TCustomDebugger* const Chrome = reinterpret_cast<TCustomDebugger*>(0x1000);
TCustomDebugger* const Node = reinterpret_cast<TCustomDebugger*>(0x2000);

// Chrome owns ids 10 and 11, Node owns 12 and 13. The Asp and Xml commands have neither a debugger
// name nor an executable, so searches by those pass them over. Each record is completed through
// the returned pointer before the next one is added.
TCommandInfoArray SampleCommands() {
    TCommandInfoArray commands;
    TCommandInfo* c = AddCommandInfo(commands, 3, "Html in Chrome", 10, "Chrome");
    c->Owner = Chrome;
    c->DebuggerName = "chrome";
    c->Exe = "/opt/google/chrome/chrome";
    c = AddCommandInfo(commands, 4, "Asp page", 11, "Asp");
    c->Owner = Chrome;
    c = AddCommandInfo(commands, 11, "Node", 12, "Node");
    c->Owner = Node;
    c->DebuggerName = "NodeJS";
    c->Exe = "/usr/bin/node";
    c = AddCommandInfo(commands, 1, "Xml", 13, "Xml");
    c->Owner = Node;
    return commands;
}

}  // namespace

TEST(RunCommandsTest, AddCommandInfoTakesTheDefaultOwner) {
    // A global that AddCommandInfo reads when it makes a record. It is set back to null straight
    // after the call, so that commands made by other tests do not inherit this owner.
    DefaultCommandOwner = Node;
    TCommandInfoArray commands;
    TCommandInfo* c = AddCommandInfo(commands, 11, "Run", 5, "R");
    DefaultCommandOwner = nullptr;
    EXPECT_EQ(c->Owner, Node);
    EXPECT_EQ(c->Id, 5);
    EXPECT_EQ(c->Caption, "Run");
    EXPECT_EQ(c->ShortCaption, "R");
    EXPECT_TRUE(c->Exe.empty());
    TCommandInfo copy = *c;
    copy.Id = 6;
    // A finished record is appended with the id it carries. It is not merged with the first one,
    // although the two differ in nothing but the id.
    EXPECT_EQ(AppendCommandInfo(commands, copy)->Id, 6);
    EXPECT_EQ(commands.size(), 2u);
}

// A type can be served by commands of a related type, but not the other way round: HTML (3) serves
// ASP (4), and XML (1) serves type 67.
TEST(RunCommandsTest, FamiliesServeOneWay) {
    const TCommandInfoArray commands = SampleCommands();
    TCustomDebugger* owner = nullptr;
    int32_t id = -1;
    ASSERT_TRUE(FindCommandForFileType(4, owner, id, commands)) << "an HTML command serves an ASP page";
    // Id 10 is the HTML command. The ASP command 11 would fit as well but stands later in the
    // list.
    EXPECT_EQ(id, 10);
    EXPECT_EQ(owner, Chrome);
    TCommandInfoArray list;
    ASSERT_TRUE(FilterCommandsByFileType(3, list, commands));
    ASSERT_EQ(list.size(), 1u) << "an ASP command does not serve an HTML page";
    EXPECT_EQ(list[0].Id, 10);
    ASSERT_TRUE(FilterCommandsByFileType(67, list, commands));
    // The list held command 10 from the call before, so the filter empties it first.
    EXPECT_EQ(list[0].Id, 13);

    // The owner is input as well as output: null above accepted whichever owner came first, while
    // Node limits the search to its own commands. Node has none for type 4, so the call fails and
    // clears both owner and id.
    owner = Node;
    ASSERT_TRUE(FindCommandForFileType(4, owner, id, commands) == false);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(HasCommandForFileType(5, commands));
    EXPECT_FALSE(HasCommandForFileType(9, commands));
}

TEST(RunCommandsTest, FindByOwnerIdAndType) {
    TCommandInfoArray commands = SampleCommands();
    TCommandInfo info;
    // The command is stored under type 3 but asked for with 4, so the family rule holds for this
    // search too.
    ASSERT_TRUE(FindCommandInfo(4, Chrome, 10, commands, info));
    EXPECT_EQ(info.Caption, "Html in Chrome");
    // Id 11 exists and belongs to Chrome, but an ASP command does not serve type 3. The record
    // filled by the search above is cleared on failure.
    EXPECT_FALSE(FindCommandInfo(3, Chrome, 11, commands, info));
    EXPECT_EQ(info.Id, 0);
    EXPECT_TRUE(info.Caption.empty());
    EXPECT_FALSE(HasCommandInfo(11, Chrome, 12, commands));
    EXPECT_TRUE(HasCommandInfo(11, Node, 12, commands));

    TCommandInfoArray list;
    // The debugger name is compared without regard to case here, unlike in CommandExistsForExe
    // below.
    ASSERT_TRUE(FilterCommandsByDebugger("nodejs", list, commands));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(FilterCommandsByDebugger("firefox", list, commands));

    EXPECT_TRUE(HasCommandsOfOwner(Chrome, commands));
    RemoveCommandInfosOf(commands, Chrome);
    EXPECT_FALSE(HasCommandsOfOwner(Chrome, commands));
    EXPECT_EQ(commands.size(), 2u);
    // Removing an owner that has no commands left changes nothing.
    RemoveCommandInfosOf(commands, Chrome);
    EXPECT_EQ(commands.size(), 2u);
}

TEST(RunCommandsTest, CommandExistsForExeComparesTheBareNameCaseSensitively) {
    const TCommandInfoArray commands = SampleCommands();
    // "node" matches /usr/bin/node by its last path part. An empty debugger name accepts whichever
    // debugger the command has, while a given one must match in case. Types follow the family
    // rule: chrome is found for 4 through the HTML command, but node of type 11 is not found for
    // 13.
    struct Case {
        int Type;
        const char* Exe;
        const char* Debugger;
        bool Exists;
    } cases[] = {
        {11, "node", "", true},       {11, "Node", "", false},  {11, "node", "NodeJS", true},
        {11, "node", "nodejs", false}, {13, "node", "", false}, {4, "chrome", "chrome", true},
        {3, "chrome", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandExistsForExe(c.Type, c.Exe, c.Debugger, commands), c.Exists) << c.Type << " " << c.Exe;
}

TEST_F(FileTypesTest, AddDefaultRunCommand) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Config");
    TCommandInfoArray commands = SampleCommands();
    int32_t nextId = 2000;

    // Node already exists for type 11 as /usr/bin/node. The refusal uses up no id and leaves both
    // the list and the document as they were.
    EXPECT_EQ(AddDefaultRunCommand(commands, nextId, root, "node", "Node", 11, false, "", ""), nullptr);
    EXPECT_EQ(nextId, 2000);
    EXPECT_EQ(commands.size(), 4u);
    EXPECT_FALSE(root.first_child());

    // Without a document the command is made all the same, for this run of the program.
    TCommandInfo* bare = AddDefaultRunCommand(commands, nextId, pugi::xml_node(), "python3", "Py", 17, true, "", "");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->Id, 2000);
    EXPECT_EQ(bare->Exe, "python3");
    EXPECT_EQ(nextId, 2001);
    ASSERT_EQ(commands.size(), 5u);
    // The check for an existing command looks at the list, so a repeat is refused even with no
    // document to search.
    EXPECT_EQ(AddDefaultRunCommand(commands, nextId, pugi::xml_node(), "python3", "Py", 17, true, "", ""), nullptr);
    // Counter and list go back to their state before the Python command, so the numbers below
    // start from 2000 and four commands.
    nextId = 2000;
    commands.pop_back();

    TCommandInfo* c = AddDefaultRunCommand(commands, nextId, root, "deno", "Deno", 11, true, "", "run --allow-read");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Id, 2000);
    EXPECT_EQ(c->Exe, "deno");
    EXPECT_TRUE(c->Console);
    EXPECT_TRUE(c->Params.empty()) << "the caller sets the record's parameters";
    EXPECT_EQ(nextId, 2001);
    ASSERT_EQ(commands.size(), 5u);

    pugi::xml_node type = root.child("type");
    // The type element did not exist and is created, named after type 11 in the registry.
    EXPECT_STREQ(type.attribute("name").value(), "js");
    pugi::xml_node cmd = type.child("command");
    EXPECT_STREQ(cmd.attribute("exe").value(), "deno");
    EXPECT_STREQ(cmd.attribute("params").value(), "run --allow-read");
    EXPECT_STREQ(cmd.attribute("caption").value(), "Deno");
    EXPECT_STREQ(cmd.attribute("console").value(), "1");
    EXPECT_STREQ(cmd.attribute("id").value(), "2000");
    EXPECT_FALSE(cmd.attribute("shortCaption")) << "empty values are left out";

    // A second command of the type goes under the same element.
    ASSERT_NE(AddDefaultRunCommand(commands, nextId, root, "bun", "Bun", 11, false, "B", ""), nullptr);
    EXPECT_EQ(std::distance(root.children("type").begin(), root.children("type").end()), 1);
    pugi::xml_node second = type.last_child();
    // A false console flag is left out altogether and not written as 0.
    EXPECT_FALSE(second.attribute("console"));
    EXPECT_FALSE(second.attribute("params"));
    EXPECT_STREQ(second.attribute("shortCaption").value(), "B");
    EXPECT_EQ(nextId, 2002);
}

TEST_F(FileTypesTest, AddDefaultDebugCommand) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Debug");
    TCommandInfoArray commands = SampleCommands();
    int32_t nextId = 50;
    // Refused because both the executable and the debugger name match the sample's Node command.
    // The call below uses the same executable with another debugger and succeeds.
    EXPECT_EQ(AddDefaultDebugCommand(commands, nextId, root, "node", "Node", "NodeJS", 11, false, "", ""), nullptr);
    TCommandInfo* c = AddDefaultDebugCommand(commands, nextId, root, "node", "Inspect", "chrome", 11, true, "", "--x");
    ASSERT_NE(c, nullptr) << "a command of another debugger does not count";
    EXPECT_EQ(c->DebuggerName, "chrome");
    EXPECT_EQ(c->Id, 50);
    // Debug commands are laid out differently from run commands: the type and the debugger are the
    // element names themselves, as in js/chrome, with no type or command element.
    pugi::xml_node el = root.child("js").child("chrome");
    EXPECT_STREQ(el.attribute("exe").value(), "node");
    EXPECT_STREQ(el.attribute("params").value(), "--x");
    EXPECT_STREQ(el.attribute("id").value(), "50");
    // The call passed true, yet no console attribute is written for a debug command.
    EXPECT_FALSE(el.attribute("console"));
    EXPECT_EQ(nextId, 51);
}
