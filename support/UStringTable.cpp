/*
 * Holds two constant text tables, one for messages and one for captions, and finds a text in them
 * by number and language. The four getters differ only in the table they pick and in how they hand
 * back the result; all of them end in LookupStringTable, which scans the rows from the top. The
 * tables are only read, so a lookup leaves nothing behind but the caller's string.
 */
#include "support/UStringTable.h"

namespace mq {

// The rows stand in the order the program has always kept them; lookups take the first match.
const TLocalRecordStringTable MessageStringTable[] = {
    {124, "", "Drag&&Drop file,directory or"},
    {125, "", "Select one of following."},
    {100, "ファイルの選択", "Select file"},
    {101, "ディレクトリの選択", "Select directory"},
    {102, "ファイルの削除", "Delete select item"},
    {103, "選択されたファイルを削除します。", "Delete select item"},
    {104, "一覧のクリア", "All clear"},
    {105, "ファイルのディレクトリを開く", "Open select file's dir"},
    {106, "全てのファイル (*.*)|*.*", ""},
    {107, "よろしいですか。", ""},
    {108, "中止しますか。", ""},
    {109, "サブディレクトリを含めますか。", ""},
    {110, "出力ディレクトリの確認", ""},
    {112, "画像読込中", ""},
    {113, "サムネイル作成中", ""},
    {111, "ファイル出力中", ""},
    {114, "16進数でRGB値を入力して下さい。", ""},
    {115, "枠線の色", ""},
    {116, "縁(フチ)の色", ""},
    {117, "ドロップシャドウの背景色", ""},
    {118, "ダブルクリックすると16進文字列で入力できます。", ""},
    {119, "ヘルプドキュメントを開く", "Open help document"},
    {120, "アプリケーションの終了", "Quit"},
    {122, "原寸", "Original"},
    {123, "設定値", "Custom"},
    {121, "ﾌｧｲﾙ", ""},
    {126, "設定可能なファイル数の上限に達しています。", ""},
    {127, "設定可能なファイル数の上限に達したため、処理を打切ります。", ""},
    {128, "%dファイル以下になるようにして下さい。", ""},
    {200, "処理中", ""},
    {201, "最終チェックしています", ""},
    {202, "設定中", ""},
    {203, "フォーマットチェック中", ""},
    {204, "ディレクトリ検索中", ""},
    {205, "フィルタ設定中", ""},
    {206, "停止中", ""},
    {207, "作成中", ""},
    {900, "幅が整数では有りません。", ""},
    {901, "高さが整数では有りません。", ""},
    {902, "幅が最小値(%dpix)以下です。", ""},
    {903, "高さが最小値(%dpix)以下です。", ""},
    {904, "画像の読込みに失敗しました,%s", ""},
    {905, "シャープネスフィルタの設定に失敗しました,%s", ""},
    {906, "ガンマフィルタの設定に失敗しました,%s", ""},
    {907, "縁の設定に失敗しました,%s", ""},
    {908, "枠線の設定に失敗しました,%s", ""},
    {909, "ドロップシャドウの設定に失敗しました,%s", ""},
    {910, "回転フィルタの設定に失敗しました,%s", ""},
    {911, "回転角度が制限値を超えています。", ""},
    {912, "回転角度が整数では有りません。", ""},
    {913, "回転角度が制限値に達しました。", ""},
    {914, "回転角度を数値に変換できません。", ""},
    {915, "ファイルの保存に失敗しました,%s", ""},
    {916, "色値に変換できませんでした。", ""},
    {918, "ファイルが見つかりません,%s", ""},
    {919, "既にファイルが存在します,%s", ""},
    {917, "入出力が同じファイルです,%s", ""},
    {920, "ファイルを１つだけ選択して下さい。", ""},
    {925, "ファイルを選択して下さい。", ""},
    {921, "サムネイルの作成に失敗しました,%s", ""},
    {922, "描画枠の幅と高さが制限値以下になります。", ""},
    {923, "作成サイズの幅と高さが制限値以下になります。", ""},
    {924, "作成サイズの幅または高さが0以下になります。", ""},
    {-1, "", ""},
};

// Every row here has an empty Japanese text, so language 0 yields an empty caption for each Id,
// and only language 1 gives words.
const TLocalRecordStringTable CaptionStringTable[] = {
    {1, "", "&File"},
    {2, "", "E&xit"},
    {3, "", "&Infomation"},
    {4, "", "&Version"},
    {5, "", "&Help"},
    {6, "", "&Open outpur dir"},
    {12, "", " File &List "},
    {13, "", "&Apply"},
    {14, "", "Only file name"},
    {15, "", " &Size "},
    {16, "", "Size"},
    {-1, "", ""},
};

// An empty result can mean a null table, an unknown Id, an unknown language or a row with no text
// in that language; the caller cannot tell these apart.
void LookupStringTable(int Language, int Id, const TLocalRecordStringTable* Table, std::string& Text) {
  // Clearing first lets every early exit below leave an empty result instead of the caller's old
  // text.
  Text.clear();
  if (!Table) return;
  // The scan has no length to go by and stops only at the row with Id -1, so each table must keep
  // that row last. Asking for Id -1 therefore finds nothing. The Ids are not sorted (113 stands
  // before 111), which rules out a binary search.
  for (const TLocalRecordStringTable* Row = Table; Row->Id != -1; ++Row) {
    if (Row->Id != Id) continue;
    // There is no fallback between languages: Id 120 in language 1 gives "Quit", but Id 106 in
    // language 1 gives an empty text although its Japanese one is filled.
    if (Language == 0) Text = Row->JapaneseText;
    else if (Language == 1) Text = Row->EnglishText;
    return;
  }
}

// Placeholders such as the %d of Id 128 or the %s of Id 904 come back unfilled.
void GetMessageTableText(int Language, int Id, std::string& Text) {
  LookupStringTable(Language, Id, MessageStringTable, Text);
}

void GetCaptionTableText(int Language, int Id, std::string& Text) {
  LookupStringTable(Language, Id, CaptionStringTable, Text);
}

std::string GetMessageTableText(int Language, int Id) {
  std::string Text;
  GetMessageTableText(Language, Id, Text);
  return Text;
}

std::string GetCaptionTableText(int Language, int Id) {
  std::string Text;
  GetCaptionTableText(Language, Id, Text);
  return Text;
}

}  // namespace mq
