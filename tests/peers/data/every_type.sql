-- Every column type of the schema language, Chinese names, keys and indexes.
CREATE TABLE every_type (
  编号 COUNTER,
  名称 TEXT(50) NOT NULL,
  备注 MEMO,
  字节 BYTE,
  短整 SHORT,
  长整 LONG,
  单精 SINGLE,
  双精 DOUBLE,
  金额 CURRENCY,
  日期 DATETIME,
  是否 BIT,
  数据 BINARY(16),
  PRIMARY KEY (编号)
);
CREATE INDEX 按名称 ON every_type (名称);
CREATE UNIQUE INDEX 按长整 ON every_type (长整 DESC, 日期);
