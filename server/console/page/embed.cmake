# Writes OUTPUT, a C++ source that holds each of FILES (a list, separated by
# "|") as bytes in the Page_Files table of server/console/page.h. Run by the
# build with cmake -P, so the Linux build and the cross builds make it alike.
string(REPLACE "|" ";" files "${FILES}")
set(arrays "")
set(rows "")
set(index 0)
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "constexpr unsigned char File_${index}[] = {${bytes}};\n")
  string(APPEND rows "    {\"${name}\", File_${index}, sizeof File_${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
  "// Made by server/console/page/embed.cmake from server/console/page/.\n"
  "#include \"server/console/page.h\"\n\n"
  "namespace {\n${arrays}}  // namespace\n\n"
  "const Page_File Page_Files[] = {\n${rows}};\n"
  "const std::size_t Page_File_Count = ${index};\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
