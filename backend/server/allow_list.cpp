#include "backend/server/allow_list.h"

#include "backend/server/statement_text.h"


namespace plimora::backend {

const std::vector<std::string>& client_statements() {
  static const std::vector<std::string> list = {
      // members
      "SELECT * FROM `태그Plimora회원` where `mac`=?",
      "SELECT * FROM `태그Plimora회원` where `id`=? and `pw`=?",
      "UPDATE `태그Plimora회원` set `mac`=? where `id`=? and `pw`=?",
      "UPDATE `태그Plimora회원` set `mac`='' where `id`=? and `pw`=?",
      "SELECT `id` FROM `태그Plimora회원` where `id`=?",
      "SELECT `email` FROM `태그Plimora회원` where `email`=?",
      "INSERT INTO `태그Plimora회원` (`id`,`pw`,`email`,`가입일`) values (?,?,?,?)",
      "SELECT `회원고유번호` FROM `태그Plimora회원` where `id`=? and `pw`=? and `email`=?",
      "UPDATE `태그Plimora회원` set `pw`=? where `id`=? and `회원고유번호`=?",
      "SELECT `email` FROM `태그Plimora회원` where `id`=? and `email`=?",
      "SELECT `회원고유번호` FROM `태그Plimora회원` where `id`=? and `email`=?",
      "UPDATE `태그Plimora회원` set `설정`=? where `id`=?",
      "UPDATE `태그Plimora회원` SET `모드` = ? WHERE `id` = ? AND `회원고유번호` = ?",
      "SELECT `모드` FROM `태그Plimora회원` WHERE `id` = ? AND `회원고유번호` = ?",
      "SELECT `테스트` FROM `태그Plimora회원` WHERE `id`=?",
      "UPDATE `태그Plimora회원` SET `테스트`='완료' WHERE `id`=?",
      // jobs
      "INSERT INTO `태그Plimora작업목록` (`id`,`회원고유번호`,`pdfid`,`단`,`파일명`,`작업일`,`작업종류`,`페이지`,`경로`,`버전`) values (?,?,?,?,?,?,'해독중',?,?,?)",
      "INSERT INTO `태그Plimora작업목록` (`id`,`회원고유번호`,`pdfid`,`단`,`파일명`,`작업일`,`작업종류`,`페이지`,`경로`,`버전`,`수식제외`) values (?,?,?,?,?,?,'해독중',?,?,?,'제외')",
      "SELECT * FROM `태그Plimora작업목록` where `id`=?  and `회원고유번호`=? and (`작업종류`='해독중' or `작업종류`='이미지해독') ",
      "SELECT `일련` FROM `태그Plimora작업목록` WHERE `id`=? AND `회원고유번호`=? AND (`작업종류`='해독중' OR `작업종류`='이미지해독') LIMIT 1",
      "UPDATE `태그Plimora작업목록` SET `작업종류`='이미지' WHERE `일련`=?",
      "UPDATE `태그Plimora작업목록` set `작업종류`='해독중11' where `일련`=?",
      "DELETE from `태그Plimora작업목록` where `일련`=?",
      "UPDATE `태그Plimora작업목록` set `작업종류`='pdf', `페이지`=?, `한글작업수`=0, `작업용량`=? where `일련`=?",
      "SELECT * FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? and `수식제외` is NULL  ORDER BY `일련` DESC LIMIT ?, 15",
      "SELECT * FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? and `수식제외`='제외' ORDER BY `일련` DESC LIMIT ?, 15",
      "SELECT count(`id`) as c FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? ORDER BY `일련`",
      "SELECT `파일명` FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=?  and `일련`=? and `수식제외` is NULL",
      "SELECT `파일명` FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=?  and `일련`=? and `수식제외`='제외'",
      "UPDATE `태그Plimora작업목록` set `파일명`=? ,`단`=? where `id`=? and `회원고유번호`=? and `일련`=?",
      "SELECT * FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? and `수식제외` is NULL  and `일련`=?",
      "UPDATE `태그Plimora작업목록` set `파일명`='삭제자료',`단`=0,`오류`='삭제' where `일련`=?",
      "SELECT `pdfid`,`작업종류`,`한글작업수`,`파일명`,`오류` FROM `태그Plimora작업목록` where `일련`=?",
      "UPDATE `태그Plimora작업목록` set `오류`='작업' , `한글작업수`=? where `일련`=?",
      "UPDATE `태그Plimora작업목록` set `오류`='완료', `버전`=? where `pdfid`=? and `id`=?",
      "UPDATE `태그Plimora작업목록` set `오류`='한글작업실패' , `버전`=? where `pdfid`=? and `id`=?",
      "UPDATE `태그Plimora작업목록` set `오류`='중지' , `버전`=? where `pdfid`=? and `id`=?",
      "SELECT `경로` FROM `태그Plimora작업목록` where `pdfid`=?",
      "SELECT `id` FROM `태그Plimora작업목록` where `id`=?",
      "SELECT COUNT(*) as count FROM `태그Plimora작업목록` WHERE `id`=?",
      // notices, alerts, versions, loop guard, self-test
      "SELECT * FROM `태그Plimora공지` ORDER BY `일련`",
      "SELECT * FROM `태그Plimora공지` ORDER BY `일련` ASC",
      "SELECT `idd`, `알림`,`링크` FROM `태그Plimora_알림` WHERE `id`=? AND `확인`=0",
      "UPDATE `태그Plimora_알림` SET `확인` = 1 WHERE `idd` = ?",
      "SELECT `경로`,`버전` FROM `태그Plim버전관리` where `프로그램명`=?",
      "INSERT INTO `태그Plimora무한` (`pdfid`,`id`) values (?,?)",
      "SELECT 1 as test_result",
  };
  return list;
}

AllowList::AllowList(const std::vector<std::string>& statements, const KeyColumnLookup& key_of) {
  for (const auto& s : statements) {
    std::string text = collapse_whitespace(s);
    StatementPlan plan = plan_statement(text, key_of);
    plans_.emplace(std::move(text), std::move(plan));
  }
}

const StatementPlan* AllowList::find(const std::string& sql) const {
  auto it = plans_.find(collapse_whitespace(sql));
  return it == plans_.end() ? nullptr : &it->second;
}

}  // namespace plimora::backend
