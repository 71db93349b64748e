// Object-database tables written into the Data folder of a program folder of its own, with the
// field layout the program reads.
#pragma once

#include "foundation/settings/app_folders.h"
#include "support/dbf_writer.h"
#include "support/test_util.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orvik::test {

// One object record: Id, Name, Parent, Interface, Flags, HelpId.
struct TDbObject {
    std::string Id{}, Name{}, Parent{}, Interface{}, Flags{}, HelpId{};
};
// One member record: Id, Name, Type, FuncParams, RetType, RetObj, ParamsValues, RetValues, Flags, HelpId.
struct TDbMember {
    std::string Id{}, Name{}, Type{}, FuncParams{}, RetType{}, RetObj{}, ParamsValues{}, RetValues{}, Flags{}, HelpId{};
};

inline TDbfWriter ObjectTable(const std::vector<TDbObject>& objects) {
    TDbfWriter w({{"Id", 'N', 11}, {"Name", 'C', 40}, {"Parent", 'C', 40}, {"Interface", 'C', 40},
                  {"Flags", 'N', 11}, {"HelpId", 'N', 11}});
    for (const auto& o : objects) w.Add({o.Id, o.Name, o.Parent, o.Interface, o.Flags, o.HelpId});
    return w;
}

inline TDbfWriter MemberTable(const std::vector<TDbMember>& members) {
    TDbfWriter w({{"Id", 'N', 11}, {"Name", 'C', 40}, {"Type", 'N', 4}, {"FuncParams", 'C', 80},
                  {"RetType", 'N', 4}, {"RetObj", 'C', 40}, {"ParamsValues", 'C', 40}, {"RetValues", 'C', 40},
                  {"Flags", 'N', 11}, {"HelpId", 'N', 11}});
    for (const auto& m : members)
        w.Add({m.Id, m.Name, m.Type, m.FuncParams, m.RetType, m.RetObj, m.ParamsValues, m.RetValues, m.Flags, m.HelpId});
    return w;
}

inline TDbfWriter HelpTable(const std::vector<std::pair<std::string, std::string>> texts) {
    TDbfWriter w({{"Id", 'N', 11}, {"Help", 'C', 300}});
    for (const auto& t : texts) w.Add({t.first, t.second});
    return w;
}

// A program folder whose data folder takes the tables; put back at the end.
class TDataFolder {
public:
    TDataFolder() {
        SetProgramFolder(Dir.Path());
        std::filesystem::create_directories(Data());
    }
    ~TDataFolder() { SetProgramFolder(std::string()); }
    std::string Data() const { return Dir.Path() + "/data/"; }
    void Write(const std::string& name, const TDbfWriter& table) const { table.Write(Data() + name); }
    void WriteBytes(const std::string& name, const std::string& bytes) const {
        TDbfWriter::WriteBytes(Data() + name, bytes);
    }
    void Tables(const std::string& prefix, const std::vector<TDbObject>& objects,
                const std::vector<TDbMember>& members) const {
        Write(prefix + "Obj.dbf", ObjectTable(objects));
        Write(prefix + "ObjPM.dbf", MemberTable(members));
    }

private:
    TempDir Dir;
};

}  // namespace orvik::test
