CREATE TABLE MirtUser (
  登陆帐号 TEXT(50),
  密码 TEXT(50),
  级别 TEXT(50),
  姓名 TEXT(50),
  所属部门 TEXT(50),
  岗位权限 TEXT(50),
  登陆次数 LONG
);
CREATE TABLE ansa (
  项目 TEXT(255),
  提出日期 DATETIME,
  数字代号 TEXT(50),
  部门代号 DOUBLE,
  确定 BIT,
  提出人 TEXT(50),
  分类 TEXT(50),
  详细 MEMO
);
CREATE TABLE ansb (
  项目 TEXT(255),
  提出日期 DATETIME,
  数字代号 TEXT(50),
  部门代号 DOUBLE,
  确定 BIT,
  提出人 TEXT(50),
  分类 TEXT(50),
  详细 MEMO
);
