# The disk tools as an ordinary user finds them: a PATH without /usr/sbin and /sbin, where Debian
# puts sfdisk, mkfs.fat and fsck.fat. One switch on every kind of image makes and checks each.
add_test(NAME image_tools_off_path
  COMMAND image_tests --gtest_filter=*/FatDriveTest.ASwitchWritesWhatMtoolsReadsAndLeavesEveryOtherFileAsItWas/*)
set_tests_properties(image_tools_off_path PROPERTIES ENVIRONMENT "PATH=/usr/local/bin:/usr/bin:/bin")
