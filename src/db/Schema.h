#pragma once
// Names in data.mdb: the file, its three tables and their fields, as stored. Field names
// are UTF-16, as RecordSet takes them; table names are ASCII, so they are GBK as well.
namespace db::schema {

inline constexpr const char* kDatabaseFileName = "data.mdb";

// The members: one row per member.
inline constexpr const char* kMemberTable = "MirtUser";
inline constexpr char16_t kMemberAccount[] = u"登陆帐号";
inline constexpr char16_t kMemberPassword[] = u"密码";
inline constexpr char16_t kMemberLevel[] = u"级别";
inline constexpr char16_t kMemberName[] = u"姓名";
inline constexpr char16_t kMemberDepartment[] = u"所属部门";
inline constexpr char16_t kMemberPermission[] = u"岗位权限";
inline constexpr char16_t kMemberSignInCount[] = u"登陆次数"; // integer

// The two data sheets share one set of fields.
inline constexpr const char* kNewDataTable = "ansa";
inline constexpr const char* kReservedDataTable = "ansb";
inline constexpr char16_t kSheetItem[] = u"项目";
inline constexpr char16_t kSheetDate[] = u"提出日期";        // date-time
inline constexpr char16_t kSheetCode[] = u"数字代号";
inline constexpr char16_t kSheetDepartmentCode[] = u"部门代号"; // fractional number
inline constexpr char16_t kSheetConfirmed[] = u"确定";         // yes/no
inline constexpr char16_t kSheetProposer[] = u"提出人";
inline constexpr char16_t kSheetCategory[] = u"分类";
inline constexpr char16_t kSheetDetails[] = u"详细";          // multi-line text

} // namespace db::schema
