/*
 * Checks how WMI monikers are parsed, how namespaces are connected and how class members are
 * listed, signed and described. Connecting turns a namespace path into an index, and the class
 * queries take that index instead of the path, so a connect comes first in each test that asks
 * about a class. The index belongs to the namespace and not to the calling thread.
 */
#include "platform/com/wmi_classes.h"

#include "../../support/com_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvik {
namespace {

using test::ComFixture;

TEST(WmiClasses, MonikersAsTable) {
    struct Case {
        const char* moniker;
        const char* nameSpace;
        const char* className;
        const char* type;
    } cases[] = {
        {"winmgmts:{impersonationLevel=impersonate}!\\\\.\\root\\cimv2:Win32_Process.Handle='1'", "root\\cimv2",
         "Win32_Process", "ISWbemObject"},
        {"winmgmts:!//./root/cimv2:Win32_Process.Handle='1'", "root\\cimv2", "Win32_Process", "ISWbemObject"},
        {"winmgmts:", "", "", "ISWbemServices"},
        {"winmgmts:root\\default", "root\\default", "", "ISWbemServices"},
        {"winmgmts:\\\\server", "", "", "ISWbemServices"},
        {"winmgmts:\\\\.\\root\\cimv2:My_Class.Key=\"a.b\"", "root\\cimv2", "My_Class", "ISWbemObject"},
    };
    // A class in the path makes the type ISWbemObject; without one it is ISWbemServices. The dot
    // inside the quoted key "a.b" must not shift the end of the class name My_Class.
    for (const Case& c : cases) {
        std::string ns, cls, type;
        ParseWmiMoniker(c.moniker, ns, cls, type);
        EXPECT_EQ(ns, c.nameSpace) << c.moniker;
        EXPECT_EQ(cls, c.className) << c.moniker;
        EXPECT_EQ(type, c.type) << c.moniker;
    }
    std::string cls;
    // The leading blank and everything from " =" on are dropped. The dot in 'x.y' is quoted, so it
    // does not end the name.
    GetWmiClassName(" 'x.y'Cls = 1", cls);
    EXPECT_EQ(cls, "'x.y'Cls");
}

TEST(WmiClasses, ConnectKeepsIndexesAcrossThreads) {
    ComFixture fixture;
    int a, b, c;
    EXPECT_TRUE(ConnectWbemNamespace("root\\cimv2", a));
    EXPECT_EQ(a, 0);
    // Case and a leading backslash do not make a new namespace, so this finds index 0 again.
    EXPECT_TRUE(ConnectWbemNamespace("\\ROOT\\CIMV2", b));
    EXPECT_EQ(b, a);
    int worker = -1;
    bool ok = false;
    // The join must come before ok and worker are read, since the thread writes both by reference.
    std::thread([&] { ok = ConnectWbemNamespace("root/default", worker); }).join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(worker, 1);
    EXPECT_TRUE(ConnectWbemNamespace("root\\default", c));
    EXPECT_EQ(c, 1);
    int none;
    EXPECT_FALSE(ConnectWbemNamespace("", none));
    // A failed connect sets the index to 0, which is also a valid index, so only the return value
    // tells them apart.
    EXPECT_EQ(none, 0);
    EXPECT_FALSE(ConnectWbemNamespace("root\\nothing", none));
    ReleaseWbemConnection(std::this_thread::get_id());
    std::string type;
    GetWmiMemberType(a, "Win32_Process", "Name", type);  // reconnects on use
    EXPECT_EQ(type, "String");
}

TEST(WmiClasses, MembersSignaturesAndValues) {
    ComFixture fixture;
    int ns;
    ASSERT_TRUE(ConnectWbemNamespace("root\\cimv2", ns));
    TComList list;
    ListWmiClassProperties(ns, "win32_process", list, 1 | 4);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Text, "property Name: String");
    EXPECT_EQ(list[2].Text, "property Owner");
    EXPECT_EQ(list[0].Object, 2);
    list.clear();
    ListWmiClassMethods(ns, "Win32_Process", list, 1 | 2 | 4);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Text, "method Terminate(Reason: Integer) : Integer");
    EXPECT_EQ(list[1].Text, "method GetOwnerSid(Sid: String) : Integer");
    EXPECT_EQ(list[2].Text, "method Ping: Boolean");
    std::string text;
    GetWmiMethodSignature(ns, "Win32_Process", "Ping", 18, text);
    EXPECT_EQ(text, ": Boolean");
    GetWmiMethodSignature(ns, "Win32_Process", "Terminate", 18, text);
    // This form drops the parameter types that the method list shows as "Reason: Integer".
    EXPECT_EQ(text, "(Reason) : Integer");
    // For a method the member type is its return type.
    GetWmiMemberType(ns, "Win32_Process", "Terminate", text);
    EXPECT_EQ(text, "Integer");
    list.clear();
    ListWmiPropertyValueMap(ns, "Win32_Process", "Priority", list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].Text, "13");
    list.clear();
    // An unknown class and an unknown index both add nothing, so one check of the shared list
    // covers both.
    ListWmiClassMethods(ns, "No_Class", list, 23);
    ListWmiClassMethods(99, "Win32_Process", list, 23);
    EXPECT_TRUE(list.empty());
}

TEST(WmiClasses, DescribeMembers) {
    ComFixture fixture;
    int ns;
    ASSERT_TRUE(ConnectWbemNamespace("root\\cimv2", ns));
    test::ExpectMemberDescriptions(
        [&](const std::string& cls, const std::string& member, TComMemberDescription& d) {
            return DescribeWmiClassMember(ns, cls, member, d);
        },
        {{"Win32_Process", "Name", true, 10, "", false, "property Win32_Process.Name: String - WMI Class",
          "The process name."},
         {"Win32_Process", "Terminate", true, 9, "Integer", true,
          "method Win32_Process.Terminate (Reason: Integer) : Integer - WMI Class", "Ends the process."},
         {"Win32_Process", "Ping", true, 9, "Boolean", false, "method Win32_Process.Ping : Boolean - WMI Class", ""},
         {"Win32_Process", "Missing", false, 0, "", false, "", ""}});
}

}  // namespace
}  // namespace orvik
