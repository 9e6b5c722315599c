-- Message database: the texts that IDMSG and LocalMsg look up by ID.
-- "%%1", "%%2" and "%%3" in a text are filled in by the caller where it passes values.
PRAGMA encoding = 'UTF-8';
CREATE TABLE Msg (
  MsgID varchar(30) NOT NULL PRIMARY KEY COLLATE NOCASE,
  MsgText text
);
BEGIN;
INSERT INTO Msg (MsgID, MsgText) VALUES ('ErrorRNo', '找不到這筆記錄, 可能已被其他工作站刪除!');
INSERT INTO Msg (MsgID, MsgText) VALUES ('Connect_IDMENU_Fail', '無法連線到主選單系統資料庫!');
INSERT INTO Msg (MsgID, MsgText) VALUES ('ErrorNoUserRec', '找不到使用者資料, 請由主選單重新登入!');
INSERT INTO Msg (MsgID, MsgText) VALUES ('ErrorNoRightRec', '未設定本程式的使用權限, 請洽系統管理人員!');
INSERT INTO Msg (MsgID, MsgText) VALUES ('ErrorNoRunRight', '您沒有執行本程式的權限!');
INSERT INTO Msg (MsgID, MsgText) VALUES ('FileExist', '檔案已存在, 請換一個檔名!');
COMMIT;
