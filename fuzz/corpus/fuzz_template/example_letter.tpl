A letter home from a traveller. Run it from this folder:   tarv /t letter.tpl
Tarv ignores everything outside the tags, so these two lines serve as a comment.

<template>
<head>
<tarv_version>1</tarv_version>
<grammar_file>letter.grammar</grammar_file>
</head>
<body><named<here><town>>, <date>

Dear <named<friend><first_name>>,

<opening> <weather>

I have three pieces of news. <systematic<more_news><news>>

<more_news>

<more_news>

<closing> Write soon, <friend>, and tell me everything about <topic>. If you ever find yourself in <here>, <invitation>

<sign_off>,
<signature>
</body>
</template>
