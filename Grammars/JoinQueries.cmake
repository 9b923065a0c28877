# Writes OUTPUT as the files of INPUTS joined in their order.
file(WRITE ${OUTPUT} "")
foreach(input IN LISTS INPUTS)
  file(READ ${input} text)
  file(APPEND ${OUTPUT} "${text}\n")
endforeach()
