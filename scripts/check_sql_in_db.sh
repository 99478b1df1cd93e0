#!/usr/bin/env bash
# Fails when C++ code under src/ but outside src/db/ holds SQL: a string
# literal (adjacent literals read as one, raw strings included) that reads as
# a statement (SELECT ... FROM, INSERT INTO, UPDATE ... SET, DELETE FROM,
# CREATE/DROP/ALTER of a TABLE, INDEX, TRIGGER or VIEW, PRAGMA, or a literal
# that is only BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE or END), or a call
# of a statement runner (prepare, exec, execute, query_row, query_int,
# query_text, sqlite3_exec, sqlite3_prepare*) given a literal. The keywords
# are matched in capitals, as every statement in src/db is written, so that
# a message such as "select a product from the list" is not taken for SQL.
# Comments are skipped, so a comment may name "BEGIN IMMEDIATE". Run by ctest
# as sql_only_in_db.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
export LC_ALL=C

files=$(find src -path src/db -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print | sort)
if [[ -z "$files" ]]; then
  echo "no sources found under $root/src"
  exit 2
fi

# shellcheck disable=SC2086
found=$(perl -e '
  use strict;
  use warnings;
  my @found;
  my $sql = qr{
      \bSELECT\b[\s\S]*?\bFROM\b
    | \bINSERT\s+(?:OR\s+\w+\s+)?INTO\b
    | \bREPLACE\s+INTO\b
    | \bUPDATE\s+(?:OR\s+\w+\s+)?["`\[]?\w+["`\]]?\s+SET\b
    | \bDELETE\s+FROM\b
    | \b(?:CREATE|DROP|ALTER)\s+(?:UNIQUE\s+|TEMP\s+|TEMPORARY\s+|VIRTUAL\s+)?(?:TABLE|INDEX|TRIGGER|VIEW)\b
    | \bPRAGMA\s+\w
    | \A\s*(?:
          BEGIN(?:\s+(?:DEFERRED|IMMEDIATE|EXCLUSIVE))?(?:\s+TRANSACTION)?
        | (?:COMMIT|END)(?:\s+TRANSACTION)?
        | ROLLBACK(?:\s+TRANSACTION)?(?:\s+TO(?:\s+SAVEPOINT)?\s+\w+)?
        | SAVEPOINT\s+\w+
        | RELEASE(?:\s+SAVEPOINT)?\s+\w+
      )\s*;?\s*\z
  }x;
  my $runner = qr{(?:\b(?:prepare|exec|execute|query_row|query_int|query_text)|\bsqlite3_exec\s*\(\s*[^,()]+,|\bsqlite3_prepare\w*\s*\(\s*[^,()]+,)\s*\(?\s*\z};
  for my $file (@ARGV) {
    open(my $fh, "<", $file) or die "$file: $!";
    local $/;
    my $src = <$fh>;
    close $fh;
    # Walk the text once: drop comments, collect literals (with the code
    # just before each run of adjacent literals and its line).
    my ($code, $i, $n, $line) = ("", 0, length($src), 1);
    my @runs;    # [line, text, code before]
    my $open_run;
    while ($i < $n) {
      my $c = substr($src, $i, 1);
      my $two = substr($src, $i, 2);
      if ($two eq "//") {
        my $end = index($src, "\n", $i);
        $end = $n if $end < 0;
        $i = $end;
        next;
      }
      if ($two eq "/*") {
        my $end = index($src, "*/", $i + 2);
        $end = $end < 0 ? $n : $end + 2;
        my $skipped = substr($src, $i, $end - $i);
        $line += ($skipped =~ tr/\n//);
        $code .= " " . ("\n" x ($skipped =~ tr/\n//));
        $i = $end;
        next;
      }
      if ($c eq "\x27") {
        # A digit separator (1'\''000) or a character literal.
        if ($code =~ /\b\d[\w\x27]*\z/) { $code .= $c; $i++; next; }
        my $j = $i + 1;
        while ($j < $n && substr($src, $j, 1) ne "\x27") { $j += substr($src, $j, 1) eq "\\" ? 2 : 1; }
        $code .= "0";
        $i = $j + 1;
        next;
      }
      if ($c eq "\"") {
        my ($text, $j);
        my $start_line = $line;
        if ($code =~ /(?:^|[^\w])(?:u8|u|U|L)?R\z/) {
          my $p = index($src, "(", $i);
          my $delim = substr($src, $i + 1, $p - $i - 1);
          my $close = index($src, ")" . $delim . "\"", $p);
          $close = $n if $close < 0;
          $text = substr($src, $p + 1, $close - $p - 1);
          $j = $close + length($delim) + 2;
        } else {
          $j = $i + 1;
          while ($j < $n && substr($src, $j, 1) ne "\"" && substr($src, $j, 1) ne "\n") {
            $j += substr($src, $j, 1) eq "\\" ? 2 : 1;
          }
          $text = substr($src, $i + 1, $j - $i - 1);
          $j++;
        }
        $line += ($text =~ tr/\n//);
        if ($open_run && $code =~ /"\s*\z/) {
          $open_run->[1] .= $text;
        } else {
          $open_run = [$start_line, $text, $code];
          push @runs, $open_run;
        }
        $code .= "\"\"";
        $i = $j;
        next;
      }
      $line++ if $c eq "\n";
      $code .= $c;
      $open_run = undef if $c !~ /\s/;
      $i++;
    }
    for my $r (@runs) {
      my ($at, $text, $before) = @$r;
      my $tail = substr($before, -200);
      if ($text =~ $sql) {
        push @found, "$file:$at: SQL in a literal: \"$text\"";
      } elsif ($tail =~ $runner) {
        push @found, "$file:$at: a statement runner given a literal: \"$text\"";
      }
    }
  }
  print "$_\n" for @found;
' $files)

if [[ -n "$found" ]]; then
  echo "SQL outside src/db (statements belong to the repo of their record family):"
  echo "$found"
  exit 1
fi
echo "No SQL in a literal outside src/db ($(wc -l <<<"$files") files read)"
