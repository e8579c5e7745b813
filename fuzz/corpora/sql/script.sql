SET TERM ^ ;
CREATE PROCEDURE P (X INTEGER) AS BEGIN
  /* :x */ SUSPEND;
END^
SET TERM ; ^
insert into T values (:"quoted ""p""", :B);
