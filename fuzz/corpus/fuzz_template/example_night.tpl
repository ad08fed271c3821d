<template>
<head>
<tarv_version>1</tarv_version>
<grammar_file>night.grammar</grammar_file>
</head>
<body>At <systematic<t><hour>> the <named<who><animal>> <call>.
At <t> the <who> <call> again.
At <t> the <who> sleeps.
</body>
</template>
