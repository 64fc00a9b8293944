// Every SQL statement the client sends through the gateway, as fixed texts with positional
// parameters (listed above each constant, in placeholder order). The back end's allow-list is
// built from all_statements(), so a text changed here must be changed nowhere else.
#pragma once

#include <string>
#include <vector>

namespace plimora::sql {

// Member table `태그Plimora회원`.
// machine address (automatic sign-in)
inline constexpr char kMemberByMac[] =
    "SELECT * FROM `태그Plimora회원` where `mac`=?";
// name, password
inline constexpr char kMemberByLogin[] =
    "SELECT * FROM `태그Plimora회원` where `id`=? and `pw`=?";
// mac address or empty, name, password
inline constexpr char kSetMacByLogin[] =
    "UPDATE `태그Plimora회원` set `mac`=? where `id`=? and `pw`=?";
// name, password (sign-out)
inline constexpr char kClearMacByLogin[] =
    "UPDATE `태그Plimora회원` set `mac`='' where `id`=? and `pw`=?";
// name (sign-up name check)
inline constexpr char kMemberIdById[] =
    "SELECT `id` FROM `태그Plimora회원` where `id`=?";
// address (sign-up address check)
inline constexpr char kMemberEmailByEmail[] =
    "SELECT `email` FROM `태그Plimora회원` where `email`=?";
// name, password, address, date YYYY-MM-DD
inline constexpr char kInsertMember[] =
    "INSERT INTO `태그Plimora회원` (`id`,`pw`,`email`,`가입일`) values (?,?,?,?)";
// name, current password, address (password change)
inline constexpr char kMemberNumberByLoginAndEmail[] =
    "SELECT `회원고유번호` FROM `태그Plimora회원` where `id`=? and `pw`=? and `email`=?";
// new password, name, member number
inline constexpr char kSetPassword[] =
    "UPDATE `태그Plimora회원` set `pw`=? where `id`=? and `회원고유번호`=?";
// name, address (recovery)
inline constexpr char kMemberEmailByIdAndEmail[] =
    "SELECT `email` FROM `태그Plimora회원` where `id`=? and `email`=?";
// name, address (recovery: the member number of the same row)
inline constexpr char kMemberNumberByIdAndEmail[] =
    "SELECT `회원고유번호` FROM `태그Plimora회원` where `id`=? and `email`=?";
// settings string, name
inline constexpr char kSetSettings[] =
    "UPDATE `태그Plimora회원` set `설정`=? where `id`=?";
// "hwp" or "hwpx" (the form documents are saved in), name, member number
inline constexpr char kSetDocumentForm[] =
    "UPDATE `태그Plimora회원` SET `저장형식` = ? WHERE `id` = ? AND `회원고유번호` = ?";
// "lite" or "normal", name, member number
inline constexpr char kSetMode[] =
    "UPDATE `태그Plimora회원` SET `모드` = ? WHERE `id` = ? AND `회원고유번호` = ?";
// name, member number
inline constexpr char kModeOfMember[] =
    "SELECT `모드` FROM `태그Plimora회원` WHERE `id` = ? AND `회원고유번호` = ?";
// name
inline constexpr char kSelfTestOfMember[] =
    "SELECT `테스트` FROM `태그Plimora회원` WHERE `id`=?";
// name
inline constexpr char kSetSelfTestDone[] =
    "UPDATE `태그Plimora회원` SET `테스트`='완료' WHERE `id`=?";

// Job table `태그Plimora작업목록`.
// name, member number, pdf id, columns, display name, date, pages, local path, version
inline constexpr char kInsertJobNormal[] =
    "INSERT INTO `태그Plimora작업목록` (`id`,`회원고유번호`,`pdfid`,`단`,`파일명`,`작업일`,`작업종류`,`페이지`,`경로`,`버전`) values (?,?,?,?,?,?,'해독중',?,?,?)";
// the same as kInsertJobNormal
inline constexpr char kInsertJobLite[] =
    "INSERT INTO `태그Plimora작업목록` (`id`,`회원고유번호`,`pdfid`,`단`,`파일명`,`작업일`,`작업종류`,`페이지`,`경로`,`버전`,`수식제외`) values (?,?,?,?,?,?,'해독중',?,?,?,'제외')";
// name, member number (poller)
inline constexpr char kPendingJobs[] =
    "SELECT * FROM `태그Plimora작업목록` where `id`=?  and `회원고유번호`=? and (`작업종류`='해독중' or `작업종류`='이미지해독') ";
// name, member number (periodic pending check)
inline constexpr char kFirstPendingJob[] =
    "SELECT `일련` FROM `태그Plimora작업목록` WHERE `id`=? AND `회원고유번호`=? AND (`작업종류`='해독중' OR `작업종류`='이미지해독') LIMIT 1";
// serial
inline constexpr char kSetImageJobReady[] =
    "UPDATE `태그Plimora작업목록` SET `작업종류`='이미지' WHERE `일련`=?";
// serial
inline constexpr char kHoldJob[] =
    "UPDATE `태그Plimora작업목록` set `작업종류`='해독중11' where `일련`=?";
// serial
inline constexpr char kDeleteJob[] =
    "DELETE from `태그Plimora작업목록` where `일련`=?";
// pages, stored size in bytes, serial
inline constexpr char kCompleteJob[] =
    "UPDATE `태그Plimora작업목록` set `작업종류`='pdf', `페이지`=?, `한글작업수`=0, `작업용량`=? where `일련`=?";
// name, member number, offset
inline constexpr char kJobPageNormal[] =
    "SELECT * FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? and `수식제외` is NULL  ORDER BY `일련` DESC LIMIT ?, 15";
// name, member number, offset
inline constexpr char kJobPageLite[] =
    "SELECT * FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? and `수식제외`='제외' ORDER BY `일련` DESC LIMIT ?, 15";
// name, member number; answer column `c`
inline constexpr char kJobCount[] =
    "SELECT count(`id`) as c FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? ORDER BY `일련`";
// name, member number, serial
inline constexpr char kJobNameNormal[] =
    "SELECT `파일명` FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=?  and `일련`=? and `수식제외` is NULL";
// name, member number, serial
inline constexpr char kJobNameLite[] =
    "SELECT `파일명` FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=?  and `일련`=? and `수식제외`='제외'";
// display name, columns, name, member number, serial
inline constexpr char kRenameJob[] =
    "UPDATE `태그Plimora작업목록` set `파일명`=? ,`단`=? where `id`=? and `회원고유번호`=? and `일련`=?";
// name, member number, serial
inline constexpr char kJobForDelete[] =
    "SELECT * FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? and `수식제외` is NULL  and `일련`=?";
// name, member number, serial (the same lookup for the lite job list)
inline constexpr char kJobForDeleteLite[] =
    "SELECT * FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? and `수식제외`='제외'  and `일련`=?";
// name, member number; answer column `c` (the last page of the normal job list)
inline constexpr char kJobCountNormal[] =
    "SELECT count(`id`) as c FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? and `수식제외` is NULL";
// name, member number; answer column `c` (the last page of the lite job list)
inline constexpr char kJobCountLite[] =
    "SELECT count(`id`) as c FROM `태그Plimora작업목록` where `id`=? and `회원고유번호`=? and `수식제외`='제외'";
// serial
inline constexpr char kMarkJobDeleted[] =
    "UPDATE `태그Plimora작업목록` set `파일명`='삭제자료',`단`=0,`오류`='삭제' where `일련`=?";
// serial
inline constexpr char kJobForStart[] =
    "SELECT `pdfid`,`작업종류`,`한글작업수`,`파일명`,`오류` FROM `태그Plimora작업목록` where `일련`=?";
// runs so far plus one, serial
inline constexpr char kMarkJobStarted[] =
    "UPDATE `태그Plimora작업목록` set `오류`='작업' , `한글작업수`=? where `일련`=?";
// version, pdf id, name
inline constexpr char kJobDone[] =
    "UPDATE `태그Plimora작업목록` set `오류`='완료', `버전`=? where `pdfid`=? and `id`=?";
// version, pdf id, name
inline constexpr char kJobFailed[] =
    "UPDATE `태그Plimora작업목록` set `오류`='한글작업실패' , `버전`=? where `pdfid`=? and `id`=?";
// version, pdf id, name
inline constexpr char kJobStopped[] =
    "UPDATE `태그Plimora작업목록` set `오류`='중지' , `버전`=? where `pdfid`=? and `id`=?";
// pdf id
inline constexpr char kJobSourcePath[] =
    "SELECT `경로` FROM `태그Plimora작업목록` where `pdfid`=?";
// name
inline constexpr char kFirstJobOfUser[] =
    "SELECT `id` FROM `태그Plimora작업목록` where `id`=?";
// name; answer column `count`
inline constexpr char kJobCountOfUser[] =
    "SELECT COUNT(*) as count FROM `태그Plimora작업목록` WHERE `id`=?";

// Notices, alerts, versions, loop guard, gateway check.
// no parameters
inline constexpr char kNoticesAtStart[] =
    "SELECT * FROM `태그Plimora공지` ORDER BY `일련`";
// no parameters
inline constexpr char kNotices[] =
    "SELECT * FROM `태그Plimora공지` ORDER BY `일련` ASC";
// name
inline constexpr char kOpenAlerts[] =
    "SELECT `idd`, `알림`,`링크` FROM `태그Plimora_알림` WHERE `id`=? AND `확인`=0";
// alert key
inline constexpr char kConfirmAlert[] =
    "UPDATE `태그Plimora_알림` SET `확인` = 1 WHERE `idd` = ?";
// program key "Plimora"
inline constexpr char kLatestVersion[] =
    "SELECT `경로`,`버전` FROM `태그Plim버전관리` where `프로그램명`=?";
// pdf id, guard code "1" or "2"
inline constexpr char kInsertLoopGuard[] =
    "INSERT INTO `태그Plimora무한` (`pdfid`,`id`) values (?,?)";
// no parameters; answer column `test_result`
inline constexpr char kGatewayCheck[] =
    "SELECT 1 as test_result";

// Every statement above, each once.
inline const std::vector<std::string>& all_statements() {
  static const std::vector<std::string> list = {
      kMemberByMac,
      kMemberByLogin,
      kSetMacByLogin,
      kClearMacByLogin,
      kMemberIdById,
      kMemberEmailByEmail,
      kInsertMember,
      kMemberNumberByLoginAndEmail,
      kSetPassword,
      kMemberEmailByIdAndEmail,
      kMemberNumberByIdAndEmail,
      kSetSettings,
      kSetMode,
      kSetDocumentForm,
      kModeOfMember,
      kSelfTestOfMember,
      kSetSelfTestDone,
      kInsertJobNormal,
      kInsertJobLite,
      kPendingJobs,
      kFirstPendingJob,
      kSetImageJobReady,
      kHoldJob,
      kDeleteJob,
      kCompleteJob,
      kJobPageNormal,
      kJobPageLite,
      kJobCount,
      kJobNameNormal,
      kJobNameLite,
      kRenameJob,
      kJobForDelete,
      kJobForDeleteLite,
      kJobCountNormal,
      kJobCountLite,
      kMarkJobDeleted,
      kJobForStart,
      kMarkJobStarted,
      kJobDone,
      kJobFailed,
      kJobStopped,
      kJobSourcePath,
      kFirstJobOfUser,
      kJobCountOfUser,
      kNoticesAtStart,
      kNotices,
      kOpenAlerts,
      kConfirmAlert,
      kLatestVersion,
      kInsertLoopGuard,
      kGatewayCheck,
  };
  return list;
}

}  // namespace plimora::sql
